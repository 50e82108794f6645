#!/usr/bin/env bash
# Sets up what the build needs and runs one of the project's workflows:
#   tools/vesk.sh run            build and run vesk_check
#   tools/vesk.sh test           build and run the test suite
#   tools/vesk.sh clang          the test suite built with clang-19, warnings as errors
#   tools/vesk.sh native         the test suite built with -march=native
#   tools/vesk.sh clang-native   the test suite built with clang-19 and -march=native
#   tools/vesk.sh codegen        the generated code of the lane forms under g++ and
#                                clang-19; fails where one touches the stack
#   tools/vesk.sh downstream     build and test tests/downstream, a project that
#                                takes vesk in with add_subdirectory
#   tools/vesk.sh install-test   install into a temporary prefix and run the
#                                installed vesk_check
#   tools/vesk.sh sanitize       the test suite under AddressSanitizer and UBSan
#   tools/vesk.sh tsan           the test suite under ThreadSanitizer
#   tools/vesk.sh fuzz           the fuzz targets for a bounded time (clang-19)
#   tools/vesk.sh valgrind       build vesk_check and run it under Valgrind's memcheck
#   tools/vesk.sh bench          build the benchmarks (x86-64 baseline, and
#                                -march=native under g++ and clang-19), run them
#                                against Eigen, glm and Boost.Odeint in one run
#                                and print the tables
#   tools/vesk.sh bench --smoke  the same, a few milliseconds per benchmark
set -euo pipefail
cd "$(dirname "$0")/.."

need=(cmake ninja-build g++ libgtest-dev pkg-config libdw-dev)
case "${1:-}" in
    # libFuzzer and the sanitizer runtimes; clang 14 cannot compile std::expected.
    fuzz | clang | clang-native) need+=(clang-19 libclang-rt-19-dev) ;;
    codegen) need+=(clang-19 binutils python3) ;;
    valgrind) need+=(valgrind) ;;
    bench) need+=(clang-19 libbenchmark-dev libeigen3-dev libglm-dev libboost-dev hyperfine python3) ;;
esac
missing=()
for pkg in "${need[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -ne 0 ]; then
    echo "installing: ${missing[*]}" >&2
    if [ "$(id -u)" -ne 0 ]; then
        echo "tools/vesk.sh: need root to install ${missing[*]} (or install them yourself)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2
    apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${missing[@]}" >&2
fi

case "${1:-}" in
    run | test | clang | native | clang-native | sanitize | tsan) exec cmake --workflow --preset "$1" ;;
    codegen) exec bash tools/codegen.sh --check ;;
    downstream) exec bash tests/downstream/run.sh ;;
    install-test) exec bash tests/install/run.sh ;;
    fuzz) exec bash tests/fuzz/run.sh ;;
    valgrind)
        cmake --preset default >/dev/null
        cmake --build --preset default --target vesk_check
        # Any memory error or leak fails the run, as does a failed check.
        exec valgrind --quiet --error-exitcode=99 --leak-check=full \
            --errors-for-leak-kinds=definite,indirect,possible build/default/vesk_check
        ;;
    bench)
        shift
        # The x86-64 baseline build, and the build for this machine under
        # both compilers, in one run: a table each and one across them.
        for preset in bench bench-native bench-clang-native; do
            cmake --preset "$preset" >&2
            cmake --build --preset "$preset" >&2
        done
        exec python3 bench/table.py --build baseline=build/bench --build native=build/bench-native \
            --build clang-native=build/bench-clang-native "$@"
        ;;
    *)
        echo "usage: tools/vesk.sh run|test|clang|native|clang-native|codegen|sanitize|tsan|fuzz|valgrind|downstream|install-test|bench [--smoke]" >&2
        exit 2
        ;;
esac
