#!/usr/bin/env python3
"""The whole program, netlist to files, on generated and shared circuits.

Each case runs build/tarvel in a fresh directory with its answers on standard
input (standard output is a pipe, as in a scripted run), solving for the
voltage of the circuit's last node under one option set:

  plain      no numeric evaluation, no request
  numeric    numeric evaluation with the netlist's values
  threshold  numeric evaluation, terms below 0.01 of the largest dropped
  variable   terms also sorted by the powers of a variable (the first R)
  filter     the filter request (.fun report by the filter stage)

Reported per case: wall-clock and processor seconds (user + system) of the
run, its peak resident memory, the bytes of the files it left, the bytes it
wrote (those files and the ones the stages hand each other: a filter or
error request is written whole, read by its stage and replaced by the
report), and the write floor: the time to write as many bytes as the run
wrote to a file of the same directory (by default in /dev/shm, so that a
busy disk does not blur the figures).
With --engine-bench the engine's own time for the circuit determinant
(engine_bench --only NAME --no-ref) is shown beside it, with the ratio
processor time / (engine + write floor); and the engine's first run alone
(engine_bench repeats a short expansion and takes the mean, while the
program's one expansion faults its memory in as that first run does), with
processor time / (first run + write floor).

The fixed cost of a run (starting the program, reading a netlist, the
dialogue, creating and renaming the files) is measured once per option set
on a one-section RC ladder, whose engine and write floor take microseconds;
"net ratio" = (processor time - fixed cost) / (engine + write floor) is the
part of the run that grows with the result.

  bench/end_to_end.py [--tarvel build/tarvel] [--engine-bench PATH]
                      [--only SUBSTRING,...] [--options plain,numeric,...]
                      [--largest-ladder 17] [--markdown] [--repeat N] [--dir DIR]
"""
import argparse
import glob
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SHARED = os.path.join(os.path.dirname(ROOT), "shared", "circuits")
# The 741-class op amps have no flat result that fits in memory: they are
# issue material for the graph path, not for this benchmark.
SHARED_SKIP = ("opamp741",)


def rc_ladder(sections):
    lines = ["RC LADDER", "V1 1 0 AC 1"]
    for i in range(1, sections + 1):
        lines.append("R%d %d %d 1K" % (i, i, i + 1))
        lines.append("C%d %d 0 1N" % (i, i + 1))
    return "\n".join(lines + [".END", ""])


def sallen_key(stages):
    """Unity-gain Sallen-Key low-pass sections in cascade, ideal op amps."""
    lines = ["SALLEN-KEY CASCADE", "V1 1 0 AC 1"]
    node_in, nxt = 1, 2
    for i in range(1, stages + 1):
        m, b, o = nxt, nxt + 1, nxt + 2
        nxt += 3
        lines.append("R%d %d %d 10K" % (2 * i - 1, node_in, m))
        lines.append("R%d %d %d 10K" % (2 * i, m, b))
        lines.append("C%d %d %d 1N" % (2 * i - 1, m, o))
        lines.append("C%d %d 0 1N" % (2 * i, b))
        lines.append("XOA%d %d %d %d" % (i, b, o, o))
        node_in = o
    return "\n".join(lines + [".END", ""])


def last_unknown(tarvel, name, netlist, where):
    """The last of the unknowns the program offers (op amp outputs merged away
    are not among them): a run that ends at the first equation prompt."""
    work = tempfile.mkdtemp(prefix="e2e.", dir=where)
    try:
        with open(os.path.join(work, name + ".cir"), "w") as f:
            f.write(netlist)
        out = subprocess.run([tarvel], cwd=work, input=("%s\n\nn\nn\nn\ny\n" % name).encode(),
                             capture_output=True).stdout.decode(errors="replace")
        m = re.search(r"Available Unknowns:\n([^\n]*)", out)
        return m.group(1).split()[-1] if m else "V1"
    finally:
        shutil.rmtree(work, ignore_errors=True)


def first_resistor(netlist):
    for line in netlist.splitlines()[1:]:
        words = line.split()
        if words and words[0][0].upper() == "R":
            return words[0].upper()
    return "R1"


def option_answers(name, netlist, option):
    """The answers up to the first question after the options."""
    a = [name, ""]  # netlist, determinant file name
    if option == "variable":
        a += ["y", "G" + first_resistor(netlist)[1:]]
    else:
        a += ["n"]
    if option in ("numeric", "threshold"):
        a += ["y", "y", "0.01"] if option == "threshold" else ["y", "n"]
    else:
        a += ["n"]
    if option == "filter":
        a += ["y", ""]
    else:
        a += ["n"]
    return a


def answers(name, netlist, option, unknown, asked_first=0):
    """The answers of one run, in the order the program asks. With numeric
    evaluation the values the netlist does not give are asked right after
    the options (`asked_first` of them) and any others while solving: each
    gets 1."""
    a = option_answers(name, netlist, option)
    a += ["1"] * asked_first
    a += ["y", unknown, "n"]
    if option in ("numeric", "threshold"):
        a += ["1"] * 200
    return "\n".join(a) + "\n"


def values_asked_first(tarvel, name, netlist, option, where):
    """How many value questions come before the first "Solve for" question:
    a short run that ends there (end of input) counts them."""
    if option not in ("numeric", "threshold"):
        return 0
    work = tempfile.mkdtemp(prefix="e2e.", dir=where)
    try:
        with open(os.path.join(work, name + ".cir"), "w") as f:
            f.write(netlist)
        stdin = "\n".join(option_answers(name, netlist, option) + ["1"] * 500) + "\n"
        out = subprocess.run([tarvel], cwd=work, input=stdin.encode(), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT).stdout.decode(errors="replace")
        first = out.find("Solve for a variable")
        asked = out[: first if first >= 0 else len(out)]
        return asked.count("What is the numerical value") + asked.count("What is the GBP")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_case(tarvel, name, netlist, option, unknown, where):
    work = tempfile.mkdtemp(prefix="e2e.", dir=where)
    try:
        with open(os.path.join(work, name + ".cir"), "w") as f:
            f.write(netlist)
        asked = values_asked_first(tarvel, name, netlist, option, where)
        stdin = answers(name, netlist, option, unknown, asked).encode()
        t0 = time.monotonic()
        proc = subprocess.Popen([tarvel], cwd=work, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        proc.stdin.write(stdin)
        proc.stdin.close()
        out = proc.stdout.read()
        # Every byte the run writes, read while it is a zombie: the files it
        # leaves and those the stages hand each other (the filter or error
        # request, which its report replaces at the end).
        os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)
        written = None
        try:
            with open("/proc/%d/io" % proc.pid) as f:
                for line in f:
                    if line.startswith("wchar:"):
                        written = int(line.split()[1])
        except OSError:
            pass
        _, status, ru = os.wait4(proc.pid, 0)
        proc.returncode = status
        wall = time.monotonic() - t0
        cpu = ru.ru_utime + ru.ru_stime
        files = [p for p in sorted(glob.glob(os.path.join(work, "*"))) if not p.endswith(".cir")]
        size = sum(os.path.getsize(p) for p in files)
        if written is None:
            written = size
        # The floor: as many bytes written once, from memory, as the run must
        # write them. They go out as one block repeated, so that this process
        # stays small: a child's peak memory starts from its parent's size at
        # fork, and holding the run's files here would inflate the next one.
        block = b"x" * (8 << 20)
        w0 = time.monotonic()
        c0 = resource.getrusage(resource.RUSAGE_SELF)
        with open(os.path.join(work, "floor.out"), "wb") as f:
            left = written
            while left > 0:
                f.write(block if left >= len(block) else block[:left])
                left -= len(block)
        c1 = resource.getrusage(resource.RUSAGE_SELF)
        floor_wall = time.monotonic() - w0
        floor_cpu = (c1.ru_utime - c0.ru_utime) + (c1.ru_stime - c0.ru_stime)
        ok = status == 0 and b"Error" not in out and b"Out of memory" not in out
        return {
            "ok": ok, "wall": wall, "cpu": cpu, "peak_mb": ru.ru_maxrss / 1024.0,
            "bytes": size, "written": written, "floor_wall": floor_wall, "floor_cpu": floor_cpu,
            "tail": out[-300:].decode(errors="replace"),
        }
    finally:
        shutil.rmtree(work, ignore_errors=True)


def engine_time(engine_bench, name):
    """Processor seconds of the engine alone on a circuit engine_bench generates,
    or on a netlist file (a name ending in .cir): the mean of its repeats and
    its first run alone, which faults its memory in as the program's one
    expansion does."""
    if not engine_bench:
        return None
    if name.endswith(".cir"):
        args = ["--no-ref", "--netlist", name]
        name = os.path.splitext(os.path.basename(name))[0]
    else:
        args = ["--only", name, "--no-ref", "--no-count"]
    out = subprocess.run([engine_bench] + args, capture_output=True, text=True).stdout
    for line in out.splitlines():
        words = line.split()
        # name n terms characters "not run" seconds MB write ratio same first
        if words and words[0] == name and len(words) >= 8:
            try:
                mean = float(words[6])
            except ValueError:
                return None
            try:
                first = float(words[-1])
            except ValueError:
                first = mean
            return mean, first
    return None


def circuits(largest_ladder):
    for s in range(12, largest_ladder + 1):
        yield "rc-ladder-%d" % s, "rc-ladder-%d" % s, rc_ladder(s)
    for s in range(5, 11):
        yield "sallen-key-ideal-%d" % s, "sallen-key-ideal-%d" % s, sallen_key(s)
    for path in sorted(glob.glob(os.path.join(SHARED, "*.cir"))):
        base = os.path.splitext(os.path.basename(path))[0]
        if any(base.startswith(p) for p in SHARED_SKIP):
            continue
        with open(path) as f:
            yield base, path, f.read()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tarvel", default=os.path.join(ROOT, "build", "tarvel"))
    ap.add_argument("--engine-bench", default=None)
    ap.add_argument("--only", default=None)
    ap.add_argument("--options", default="plain,numeric,threshold,variable,filter")
    ap.add_argument("--largest-ladder", type=int, default=17)
    ap.add_argument("--repeat", type=int, default=1, help="runs per case; the fastest is kept")
    ap.add_argument("--markdown", action="store_true")
    ap.add_argument("--compare", default=None,
                    help="another build of the program: each repeat runs it too, right after this"
                         " one, and its least processor time is shown beside (before/after on a"
                         " shared machine, where minutes apart differ by a fifth)")
    ap.add_argument("--dir", default="/dev/shm" if os.access("/dev/shm", os.W_OK) else None,
                    help="where the runs write (default: memory, so that a busy disk does not blur the times)")
    args = ap.parse_args()
    tarvel = os.path.abspath(args.tarvel)
    other = os.path.abspath(args.compare) if args.compare else None
    options = args.options.split(",")

    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print("# %s  load average %s  tarvel %s" % (time.strftime("%Y-%m-%d %H:%M"), load, tarvel))
    fixed = {}
    tiny = rc_ladder(1)
    for option in options:
        runs = [run_case(tarvel, "fixed", tiny, option, last_unknown(tarvel, "fixed", tiny, args.dir), args.dir)
                for _ in range(max(3, args.repeat))]
        fixed[option] = min(r["cpu"] for r in runs)
    print("# fixed cost of a run (processor s, one-section ladder): " +
          ", ".join("%s %.4f" % (o, fixed[o]) for o in options))
    if other:
        print("# compared with %s, run right after each run of the program" % other)
    if args.markdown and other:
        print("| circuit | option | other: cpu s | cpu s | cpu / other |")
        print("|---|---|---:|---:|---:|")
    elif args.markdown:
        print("| circuit | option | wall s | cpu s | peak MB | MB left | MB written | write floor s | engine s | cpu / (engine + floor) | net ratio | engine's first run s | cpu / (first + floor) |")
        print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    else:
        print("%-22s %-9s %8s %8s %8s %8s %10s %8s %8s %7s %7s %8s %7s" % (
            "circuit", "option", "wall s", "cpu s", "peak MB", "MB left", "MB written", "floor s", "engine s", "ratio",
            "net", "first s", "/first"))
    for name, bench_name, netlist in circuits(args.largest_ladder):
        if args.only and not any(part and part in name for part in args.only.split(",")):
            continue
        engine = first = None
        if bench_name:  # the least of the repeats, as for the runs
            times = [engine_time(args.engine_bench, bench_name) for _ in range(max(1, args.repeat))]
            times = [t for t in times if t is not None]
            if times:
                engine = min(t[0] for t in times)
                first = min(t[1] for t in times)
        unknown = last_unknown(tarvel, name, netlist, args.dir)
        for option in options:
            best = None
            floor = None  # the least of the repeats: a write, too, is slowed by others
            other_cpu = None
            for _ in range(max(1, args.repeat)):
                r = run_case(tarvel, name, netlist, option, unknown, args.dir)
                if best is None or r["cpu"] < best["cpu"]:
                    best = r
                f = max(r["floor_wall"], r["floor_cpu"])
                floor = f if floor is None else min(floor, f)
                if other:
                    o = run_case(other, name, netlist, option, unknown, args.dir)["cpu"]
                    other_cpu = o if other_cpu is None else min(other_cpu, o)
            r = best
            if other:
                line = (name, option, other_cpu, r["cpu"], r["cpu"] / other_cpu)
                print(("| %s | %s | %.3g | %.3g | %.2f |" if args.markdown else
                       "%-22s %-9s %8.3g %8.3g %7.2f") % line)
                sys.stdout.flush()
                continue
            eng = "%.3g" % engine if engine is not None else "-"
            ratio = "%.1f" % (r["cpu"] / (engine + floor)) if engine else "-"
            net = "%.1f" % (max(0.0, r["cpu"] - fixed[option]) / (engine + floor)) if engine else "-"
            fst = "%.3g" % first if first is not None else "-"
            to_first = "%.1f" % (r["cpu"] / (first + floor)) if first else "-"
            status = "" if r["ok"] else "  FAILED: " + r["tail"].strip().splitlines()[-1]
            if args.markdown:
                print("| %s | %s | %.3g | %.3g | %.0f | %.1f | %.1f | %.3g | %s | %s | %s | %s | %s |%s" % (
                    name, option, r["wall"], r["cpu"], r["peak_mb"], r["bytes"] / 1e6, r["written"] / 1e6, floor, eng, ratio,
                    net, fst, to_first, status))
            else:
                print("%-22s %-9s %8.3g %8.3g %8.0f %8.1f %10.1f %8.3g %8s %7s %7s %8s %7s%s" % (
                    name, option, r["wall"], r["cpu"], r["peak_mb"], r["bytes"] / 1e6, r["written"] / 1e6, floor, eng, ratio,
                    net, fst, to_first, status))
            sys.stdout.flush()
    with open("/proc/loadavg") as f:
        print("# load average at the end %s" % " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    main()
