#!/usr/bin/env bash
# Builds tests/downstream, a project that takes vesk in with add_subdirectory
# and the defaults, in build/downstream, and runs its tests and its own `run`
# target. Optimised with -march=native, the compiler would contract into
# fused multiply-adds where the processor has them, so the no-contraction
# check has teeth.
#   DOWNSTREAM_CXX  the compiler (default: CMake's choice)
set -euo pipefail
cd "$(dirname "$0")/../.."

out=build/downstream
args=(-S tests/downstream -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-march=native)
if [ -n "${DOWNSTREAM_CXX:-}" ]; then args+=(-DCMAKE_CXX_COMPILER="$DOWNSTREAM_CXX"); fi
cmake "${args[@]}"

# The default build compiles vesk's libraries and nothing of its self-check:
# no runner, listen protocol, progress display, error-return traces, named
# checks or main.cpp, and it links no vesk_check or vesk_listen_client.
commands=$(ninja -C "$out" -t commands all)
self_check=$( {
    grep -oE '[^ ]*/src/(main|vesk_platform/(check|check_allocator|listen|progress|runner|trace)|vesk_(kernel|geodesic)/[a-z0-9_]+_checks)\.cpp( |$)' <<<"$commands" || true
    grep -oE '(^|[ /])vesk_(check|listen_client)( |$)' <<<"$commands" || true
} | sed -E 's/^[ /]*(vesk_)/\1/; s/ $//' | sort -u)
if [ -n "$self_check" ]; then
    echo "downstream: the default build compiles or links vesk's self-check:" >&2
    echo "$self_check" >&2
    exit 1
fi

cmake --build "$out"

# vesk adds no tests and no unprefixed or top-level-only targets of its own.
listed=$(ctest --test-dir "$out" -N | grep -E '^ *Test +#' || true)
if grep -v ' downstream\.' <<<"$listed"; then
    echo "downstream: vesk added these tests to the consumer's ctest" >&2
    exit 1
fi
targets=$(ninja -C "$out" -t targets all | cut -d: -f1)
for name in vesk_run vesk_check vesk_tests vesk_listen_client vesk_runner vesk_kernel_checks vesk_geodesic_checks vesk_bench; do
    if grep -qx "$name" <<<"$targets"; then
        echo "downstream: vesk defined the target $name as a subproject" >&2
        exit 1
    fi
done

ctest --test-dir "$out" --output-on-failure
cmake --build "$out" --target run
