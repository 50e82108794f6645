#!/usr/bin/env python3
"""Runs the benchmarks and prints the comparison table in Markdown.

In one run, for each build given (the g++ baseline build, the g++ native
build, clang-19's native build): passes of vesk_bench (vesk with its safety
checks, and the peers) taking turns with passes of vesk_bench_unchecked (vesk
with the checks compiled out) and with the other builds, then hyperfine over
each build's vesk_check and an empty program. A table per build, and with all
three a table of vesk across them. Times are
medians over the passes (the repetitions); ratio = peer time / vesk time, so
above 1 means vesk is faster.
"""
import argparse
import json
import os
import platform
import statistics
import subprocess
import sys
import tempfile

# (label, benchmark name, peers, target ratio or None for information only)
# for the baseline build (x86-64, SSE2).
ROWS = [
    ("HomVec4 norm", "norm", ["eigen", "glm"], 0.95),
    ("HomVec4 normalize", "normalize", ["eigen", "glm"], 0.95),
    ("HomVec4 dot", "dot", ["eigen", "glm"], 0.6),
    ("fsDistance", "fsDistance", ["eigen", "glm"], 0.95),
    ("geodesicExact", "geodesicExact", ["eigen", "glm"], 0.95),
    ("PGL4 apply", "apply", ["eigen", "glm"], 1.0),
    ("PGL4 mul", "mul", ["eigen", "glm"], 0.92),
    ("PGL4 transpose", "transpose", ["eigen", "glm"], 1.0),
    ("PGL4 det", "det", ["eigen", "glm"], 1.0),
    ("PGL4 inverse (Newton-Schulz)", "inverse", ["eigen-newton-schulz"], 2.5),
    ("PGL4 inverse vs closed-form inverses (info)", "inverse", ["inverse-closed-form/eigen", "inverse-closed-form/glm"], None),
    ("rk4Integrate, 10^3 steps", "rk4@1000", ["boost"], 1.6),
    ("rk4Integrate, 10^6 steps", "rk4@1000000", ["boost"], 1.6),
    ("simdDot4", "simdDot4", ["eigen"], 0.6),
    ("simdNormalize3", "simdNormalize3", ["eigen"], 1.0),
    ("cordicInvSqrt, independent inputs", "cordicInvSqrt", ["std"], 1.5),
    ("cordicInvSqrt, dependent chain (info)", "cordicInvSqrt-chain", ["std"], None),
]

# The build for the machine it runs on (-march=native): the rows with a
# target of their own there, (target, peers); every other row is for
# information.
NATIVE_TARGETS = {
    "HomVec4 dot": (0.7, ["eigen"]),
    "PGL4 apply": (0.75, ["eigen"]),
    "PGL4 mul": (0.85, ["eigen"]),
    "PGL4 transpose": (1.0, None),
    "PGL4 inverse (Newton-Schulz)": (1.3, None),
    "rk4Integrate, 10^3 steps": (1.6, None),
    "rk4Integrate, 10^6 steps": (1.6, None),
}
NATIVE_ROWS = [(label, op, (NATIVE_TARGETS.get(label, (None, None))[1] or peers), NATIVE_TARGETS.get(label, (None,))[0])
               for label, op, peers, _ in ROWS]


def run_benchmarks(binary, min_time, name_filter=None):
    """ns per call of every benchmark in one pass of binary."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        cmd = [binary, f"--benchmark_out={out.name}", "--benchmark_out_format=json",
               f"--benchmark_min_time={min_time}"]
        if name_filter:
            cmd.append(f"--benchmark_filter={name_filter}")
        done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.stderr.write(done.stderr)
            raise SystemExit(f"{binary} failed with status {done.returncode}")
        data = json.load(open(out.name))
    return {b["run_name"]: 1e9 / b["items_per_second"] for b in data["benchmarks"] if "items_per_second" in b}


def medians_of(passes):
    names = set().union(*passes)
    return {n: statistics.median(p[n] for p in passes if n in p) for n in names}


def lookup(medians, op, impl):
    """ns per call of op by impl; rk4@N names the benchmark rk4/impl/N."""
    if "/" in impl:
        return medians.get(impl)
    if "@" in op:
        name, n = op.split("@")
        return medians.get(f"{name}/{impl}/{n}")
    return medians.get(f"{op}/{impl}")


def run_hyperfine(commands, runs, warmup):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", str(warmup), "--runs", str(runs),
                        "--export-json", out.name] + commands, check=True, stdout=subprocess.DEVNULL)
        results = json.load(open(out.name))["results"]
    return [r["median"] * 1e9 for r in results]


def machine(cxx):
    cpu = platform.processor() or "unknown CPU"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    compiler = subprocess.run([cxx, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return f"{cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}, {compiler}"


def fmt(ns):
    if ns is None:
        return "n/a"
    return f"{ns:.3g}" if ns < 100 else f"{ns:,.0f}"


# The native build's rows compared across builds: the g++ native build
# against clang-19's build of the same code for the same machine, and
# against the g++ baseline build.
CROSS_ROWS = ["HomVec4 dot", "HomVec4 normalize", "PGL4 apply", "PGL4 mul", "PGL4 transpose",
              "PGL4 inverse (Newton-Schulz)", "rk4Integrate, 10^3 steps", "rk4Integrate, 10^6 steps"]


def build_table(build, checked, unchecked, vesk_run, empty_run, repetitions):
    """The Markdown table of one build; returns the labels of missed targets."""
    print(f"Build: {build['title']} ({build['dir']}). Machine: {machine(build['cxx'])}. "
          f"Medians of {repetitions} repetitions; ratio = peer time / vesk time.")
    print()
    print("| operation | vesk ns | vesk without safety checks ns | cost of checks | best peer | peer ns | ratio | target | met |")
    print("|---|---:|---:|---:|---|---:|---:|---|---|")
    missed = []
    for label, op, peers, target in NATIVE_ROWS if build["native"] else ROWS:
        v = lookup(checked, op, "vesk")
        u = lookup(unchecked, op, "vesk")
        timed = [(lookup(checked, op, p), p) for p in peers]
        timed = [t for t in timed if t[0] is not None]
        if v is None or not timed:
            print(f"| {label} | missing | | | | | | | |")
            missed.append(label)
            continue
        peer_ns, peer = min(timed)
        ratio = peer_ns / v
        cost = f"{(v / u - 1) * 100:+.0f} %" if u else "n/a"
        peer_name = peer.split("/")[-1] if "/" in peer else peer
        if target is None:
            tgt, met = "information", ""
        else:
            tgt, met = f"≥ {target}", "yes" if ratio >= target else "no"
            if ratio < target:
                missed.append(label)
        print(f"| {label} | {fmt(v)} | {fmt(u)} | {cost} | {peer_name} | {fmt(peer_ns)} | {ratio:.2f} | {tgt} | {met} |")
    ratio = empty_run / vesk_run
    met = "yes" if vesk_run <= 1.5 * empty_run else "no"
    if met == "no":
        missed.append("whole vesk_check run")
    print(f"| whole vesk_check run (process) | {fmt(vesk_run)} | | | empty C++ program | {fmt(empty_run)} "
          f"| {ratio:.2f} | ≤ 1.5× empty (≥ 0.67) | {met} |")
    print()
    print("Targets missed: " + (", ".join(missed) if missed else "none"))
    return missed


def cross_table(builds, checked):
    """g++ native against clang-19 native (within 10 %) and against the g++
    baseline (no slower), vesk's own times only."""
    by_name = {b["name"]: b for b in builds}
    if not {"baseline", "native", "clang-native"} <= by_name.keys():
        return []
    print("vesk across builds, ns per call: the g++ native build within 10 % of clang-19's native build "
          "(ratio = clang time / g++ time ≥ 0.9) and no slower than the g++ baseline build.")
    print()
    print("| operation | g++ baseline ns | g++ native ns | clang-19 native ns | g++ native vs clang-19 | met | "
          "g++ native vs baseline | met |")
    print("|---|---:|---:|---:|---:|---|---:|---|")
    missed = []
    rows = {label: op for label, op, _, _ in ROWS}
    for label in CROSS_ROWS:
        base, gcc, clang = (lookup(checked[n], rows[label], "vesk") for n in ("baseline", "native", "clang-native"))
        if None in (base, gcc, clang):
            print(f"| {label} | missing | | | | | | |")
            missed.append(label)
            continue
        vs_clang, vs_base = clang / gcc, base / gcc
        met_clang = "yes" if vs_clang >= 0.9 else "no"
        met_base = "yes" if vs_base >= 1.0 else "no"
        if "no" in (met_clang, met_base):
            missed.append(label)
        print(f"| {label} | {fmt(base)} | {fmt(gcc)} | {fmt(clang)} | {vs_clang:.2f} | {met_clang} | "
              f"{vs_base:.2f} | {met_base} |")
    print()
    print("Targets missed: " + (", ".join(missed) if missed else "none"))
    return missed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", action="append", metavar="NAME=DIR",
                        help="a build to run: baseline, native or clang-native, and its build directory "
                             "(repeatable; default baseline=build/bench)")
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--min-time", default="0.1", help="seconds per benchmark and repetition")
    parser.add_argument("--smoke", action="store_true", help="a few milliseconds each, to see that all runs")
    opts = parser.parse_args()
    if opts.smoke:
        opts.repetitions, opts.min_time = 1, "0.001"
    elif opts.repetitions < 5:
        parser.error("the table needs at least 5 repetitions")
    kinds = {
        "baseline": ("g++, x86-64 baseline (SSE2)", False, "g++"),
        "native": ("g++, -march=native", True, "g++"),
        "clang-native": ("clang-19, -march=native", True, "clang++-19"),
    }
    builds = []
    for given in opts.build or ["baseline=build/bench"]:
        name, sep, build_dir = given.partition("=")
        if not sep or name not in kinds:
            parser.error(f"--build {given}: expected NAME=DIR with NAME one of {', '.join(kinds)}")
        title, native, cxx = kinds[name]
        builds.append({"name": name, "dir": build_dir, "title": title, "native": native, "cxx": cxx})

    # The builds and their checked and unchecked copies take turns, pass by
    # pass, so that a change in the machine's load falls on all alike; each
    # pass runs every benchmark once.
    checked_passes = {b["name"]: [] for b in builds}
    unchecked_passes = {b["name"]: [] for b in builds}
    for _ in range(opts.repetitions):
        for b in builds:
            bench_dir = os.path.join(b["dir"], "bench")
            checked_passes[b["name"]].append(run_benchmarks(os.path.join(bench_dir, "vesk_bench"), opts.min_time))
            unchecked_passes[b["name"]].append(
                run_benchmarks(os.path.join(bench_dir, "vesk_bench_unchecked"), opts.min_time, "/vesk"))
    checked = {n: medians_of(p) for n, p in checked_passes.items()}
    unchecked = {n: medians_of(p) for n, p in unchecked_passes.items()}
    # Whole processes, in as many rounds as repetitions, every build's
    # vesk_check and the empty program in each round; the median over the
    # rounds of each round's median.
    runs, warmup = (3, 1) if opts.smoke else (50, 10)
    commands = [os.path.join(b["dir"], "vesk_check") for b in builds]
    commands.append(os.path.join(builds[0]["dir"], "bench", "vesk_empty"))
    rounds = [run_hyperfine(commands, runs, warmup) for _ in range(opts.repetitions)]
    empty_run = statistics.median(r[-1] for r in rounds)

    for i, b in enumerate(builds):
        print(f"### {b['title']}")
        print()
        vesk_run = statistics.median(r[i] for r in rounds)
        build_table(b, checked[b["name"]], unchecked[b["name"]], vesk_run, empty_run, opts.repetitions)
        print()
    if len(builds) == 3:
        print("### Across builds")
        print()
        cross_table(builds, checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
