#!/usr/bin/env bash
# Shows the generated code of the lane forms: for each compiler and target,
# the instructions of each form and how many of them touch stack memory
# (an operand addressed from %rsp or %rbp, a push or a pop). Needs g++,
# clang++-19, objdump and python3. The forms of
# tools/codegen_probe.cpp each store one result through a pointer; the
# inverse, the integrator and normalize are compiled from their own files.
# The probe gets the flags vesk's CMake targets pass on to a consumer, the
# library's own files the flags they are built with.
#   tools/codegen.sh                 the table for g++ and clang++-19
#   tools/codegen.sh --check         the same, and exit 1 if a form touches the
#                                    stack where it must not: any form in an AVX
#                                    build (one step of rk4Integrate keeps its
#                                    state in memory), and at the SSE2 baseline
#                                    all but mul, rk4Step and the inverse, which
#                                    spill with sixteen registers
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
    local cxx=$1 target=$2 i=0 obj
    for unit in "${units[@]}"; do
        obj=$(mktemp "$work/XXXXXX.o")
        # shellcheck disable=SC2046,SC2086
        $cxx $(flags "$cxx" "$unit") $target -c "$unit" -o "$obj"
        objdump -d --no-show-raw-insn -C "$obj"
        i=$((i + 1))
    done
}

# "form instructions stack" for the functions of interest: the probe's forms
# whole; for the inverse and the integrator, the largest loop without a call
# that holds no other (one iteration, one step); normalize whole.
count() {
    python3 -c '
import re, sys
forms = [("inverse", r"vesk_kernel::detail::newtonSchulz\("), ("rk4Integrate", r"vesk_geodesic::rk4Integrate\("),
         ("normalize", r"vesk_kernel::HomVec4::normalize\(")]
funcs, order, name = {}, [], None
for line in sys.stdin:
    head = re.match(r"[0-9a-f]+ <(.*)>:$", line)
    if head:
        sym, name = head.group(1), None
        if sym.startswith("probe::"):
            name = sym[len("probe::"):].split("(")[0]
        else:
            name = next((f for f, pattern in forms if re.match(pattern, sym)), None)
        if name and "[clone" in sym:
            name = None  # a cold part: error and growth paths, never a step
        if name and name not in funcs:
            funcs[name] = []
            order.append(name)
        continue
    ins = re.match(r" +([0-9a-f]+):\t(.*)", line)
    if name and ins:
        funcs[name].append((int(ins.group(1), 16), ins.group(2)))
stack = re.compile(r"\(%rsp|\(%rbp|^push|^pop")
for name in order:
    body = funcs[name]
    if name in ("inverse", "rk4Integrate"):
        loops = []
        for at, text in body:
            jump = re.match(r"j\w+ +([0-9a-f]+)", text)
            if jump and int(jump.group(1), 16) < at:
                loop = [i for i in body if int(jump.group(1), 16) <= i[0] <= at]
                if not any(t.startswith("call") for _, t in loop):
                    loops.append(loop)
        # Innermost: holding no other loop of the list.
        inner = [l for l in loops if not any(o is not l and l[0][0] <= o[0][0] and o[-1][0] <= l[-1][0]
                                             and len(o) < len(l) for o in loops)]
        body = max(inner, key=len) if inner else body
    print(name, len(body), sum(1 for _, t in body if stack.search(t)))
'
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

echo "Instructions / of them touching stack memory, per form (objdump of each unit; for the inverse"
echo "one iteration, for rk4Integrate one step: the largest innermost loop without a call)."
echo
header="| form |"
rule="|---|"
for cxx in "${compilers[@]}"; do
    for target in "${targets[@]}"; do
        header+=" $cxx ${target:-baseline} |"
        rule+="---:|"
        disassemble "$cxx" "$target" | count >"$work/${cxx}_${target// /_}.txt" &
    done
done
wait
echo "$header"
echo "$rule"
forms=$(cut -d' ' -f1 "$work/${compilers[0]}_.txt")
failed=()
for form in $forms; do
    row="| $form |"
    for cxx in "${compilers[@]}"; do
        for target in "${targets[@]}"; do
            read -r ins stack < <(awk -v f="$form" '$1 == f { print $2, $3 }' "$work/${cxx}_${target// /_}.txt")
            row+=" $ins / $stack |"
            case "$form:${target:-baseline}" in
                rk4Integrate:* | mul:baseline | rk4Step:baseline | inverse:baseline) ;;
                *) if [ "$stack" -ne 0 ]; then failed+=("$form ($cxx ${target:-baseline})"); fi ;;
            esac
        done
    done
    echo "$row"
done
if [ "${1:-}" = "--check" ] && [ ${#failed[@]} -ne 0 ]; then
    printf 'codegen: touches the stack: %s\n' "${failed[@]}" >&2
    exit 1
fi
