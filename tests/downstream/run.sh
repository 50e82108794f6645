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
cmake --build "$out"

# vesk adds no tests and no unprefixed or top-level-only targets of its own.
listed=$(ctest --test-dir "$out" -N | grep -E '^ *Test +#' || true)
if grep -v ' downstream\.' <<<"$listed"; then
    echo "downstream: vesk added these tests to the consumer's ctest" >&2
    exit 1
fi
targets=$(ninja -C "$out" -t targets all | cut -d: -f1)
for name in vesk_run vesk_tests vesk_listen_client vesk_bench; do
    if grep -qx "$name" <<<"$targets"; then
        echo "downstream: vesk defined the target $name as a subproject" >&2
        exit 1
    fi
done

ctest --test-dir "$out" --output-on-failure
cmake --build "$out" --target run
