#!/usr/bin/env bash
# Builds each fuzz target with clang++-19 (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time over its seed
# corpus in tests/fuzz/corpus/TARGET. New inputs go to build/fuzz/corpus, so
# the committed seeds stay as they are.
#   FUZZ_SECONDS  seconds per target (default 30)
#   FUZZ_CXX      the compiler (default clang++-19)
set -euo pipefail
cd "$(dirname "$0")/../.."

cxx=${FUZZ_CXX:-clang++-19}
seconds=${FUZZ_SECONDS:-30}
out=build/fuzz
mkdir -p "$out"

flags=(-std=c++23 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -fno-omit-frame-pointer -ffp-contract=off -D_GLIBCXX_ASSERTIONS -Wall -Wextra -Isrc)

for target in listen_reader runner_args; do
    echo "== fuzz $target: build =="
    "$cxx" "${flags[@]}" "tests/fuzz/${target}_fuzz.cpp" src/vesk_platform/*.cpp -o "$out/$target"
    mkdir -p "$out/corpus/$target"
    echo "== fuzz $target: ${seconds}s =="
    "$out/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/$target-" "$out/corpus/$target" "tests/fuzz/corpus/$target"
done
