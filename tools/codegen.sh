#!/usr/bin/env bash
# Shows the generated code of the lane forms: for each compiler and target,
# the instructions of each form and how many of them touch stack memory
# (an operand addressed from %rsp or %rbp, a push or a pop). The forms of
# tools/codegen_probe.cpp each store one result through a pointer; the
# inverse, the integrator and normalize are compiled from their own files.
# The probe gets the flags vesk's CMake targets pass on to a consumer, the
# library's own files the flags they are built with.
#   tools/codegen.sh                 the table for g++ and clang++-19
#   tools/codegen.sh -S FORM FLAGS   the assembly of one form, e.g.
#                                    tools/codegen.sh -S transpose g++ -march=znver3
set -euo pipefail
cd "$(dirname "$0")/.."

units=(tools/codegen_probe.cpp src/vesk_kernel/pgl4_inverse.cpp src/vesk_geodesic/rk4.cpp src/vesk_kernel/hom_vec4.cpp)
targets=("" "-march=x86-64-v3" "-march=x86-64-v4" "-march=znver3" "-march=x86-64-v4 -mtune=znver3")
compilers=(g++ clang++-19)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The flags vesk_exact passes on, and the optimisation of the shipped build;
# vesk's own files also get -fno-math-errno.
flags() {
    local cxx=$1 unit=$2
    echo "-std=c++23 -O2 -ffp-contract=off -fno-fast-math -D_GLIBCXX_ASSERTIONS -Isrc"
    if [[ $unit == src/* ]]; then echo "-fno-math-errno"; fi
    if [[ $cxx == g++* ]] && [ "$($cxx -dumpversion | cut -d. -f1)" -lt 13 ]; then
        echo "-mmove-max=128 -mstore-max=128"
    fi
}

# objdump of every unit for one compiler and target, demangled.
disassemble() {
    local cxx=$1 target=$2 i=0
    for unit in "${units[@]}"; do
        # shellcheck disable=SC2046,SC2086
        $cxx $(flags "$cxx" "$unit") $target -c "$unit" -o "$work/$i.o"
        objdump -d --no-show-raw-insn -C "$work/$i.o"
        i=$((i + 1))
    done
}

# "form instructions stack" for the functions of interest.
count() {
    awk '
        /^[0-9a-f]+ <.*>:$/ {
            name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name); f = ""
            if (name ~ /^probe::/) { f = name; sub(/^probe::/, "", f); sub(/\(.*/, "", f) }
            else if (name ~ /newtonSchulz\(/) f = "inverse"
            else if (name ~ /^vesk_geodesic::rk4Integrate\(/) f = "rk4Integrate"
            else if (name ~ /^vesk_kernel::HomVec4::normalize\(/) f = "normalize"
            if (f != "") order[++n] = f
            next
        }
        f != "" && /^ +[0-9a-f]+:\t/ {
            ins[f]++
            if ($0 ~ /\(%rsp|\(%rbp|\tpush|\tpop/) stk[f]++
        }
        END { for (i = 1; i <= n; i++) printf "%s %d %d\n", order[i], ins[order[i]], stk[order[i]] }'
}

if [ "${1:-}" = "-S" ]; then
    form=$2 cxx=$3
    shift 3
    disassemble "$cxx" "$*" | awk -v f="$form" '
        /^[0-9a-f]+ <.*>:$/ { show = ($0 ~ ("<probe::" f "\\(") || (f == "inverse" && /newtonSchulz\(/) ||
                                      (f == "rk4Integrate" && /<vesk_geodesic::rk4Integrate\(/) ||
                                      (f == "normalize" && /<vesk_kernel::HomVec4::normalize\(/)) }
        show'
    exit 0
fi

echo "Instructions / of them touching stack memory, per form (objdump of each unit)."
echo
header="| form |"
rule="|---|"
for cxx in "${compilers[@]}"; do
    for target in "${targets[@]}"; do
        header+=" $cxx ${target:-baseline} |"
        rule+="---:|"
        disassemble "$cxx" "$target" | count >"$work/${cxx}_${target// /_}.txt"
    done
done
echo "$header"
echo "$rule"
forms=$(cut -d' ' -f1 "$work/${compilers[0]}_.txt")
for form in $forms; do
    row="| $form |"
    for cxx in "${compilers[@]}"; do
        for target in "${targets[@]}"; do
            row+=" $(awk -v f="$form" '$1 == f { printf "%d / %d", $2, $3 }' "$work/${cxx}_${target// /_}.txt") |"
        done
    done
    echo "$row"
done
