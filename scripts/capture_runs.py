#!/usr/bin/env python3
"""Captures what a build of the program leaves for a broad set of runs, so
that two builds can be compared byte for byte (diff -r) around a change that
must not alter behaviour.

    python3 scripts/capture_runs.py build/tarvel /tmp/after
    diff -r /tmp/before /tmp/after

Each case runs in a fresh directory with its netlist, command line and
scripted answers; the console transcript, exit status and every file left
are stored under <out>/<case>/."""
import os, shutil, subprocess, sys, tempfile

NETLISTS = {
    "rc": "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\n.END\n",
    "sk": "SALLEN-KEY\nV1 1 0 AC 1\nR1 1 2 10K\nR2 2 3 10K\nC1 2 4 10N\nC2 3 0 10N\nE1 4 0 3 0 1\n.END\n",
    "skgbp": "SALLEN-KEY GBP\nV1 1 0 AC 1\nR1 1 2 10K\nR2 2 3 10K\nC1 2 4 10N\nC2 3 0 10N\nXNOA1 3 4 4\n.END\n",
    "mfb": "MFB BAND PASS\nV1 1 0 AC 1\nR1 1 2 10K\nC1 2 3 10N\nC2 2 4 10N\nR2 3 4 100K\nR3 2 0 1K\nXOA1 0 3 4\n.END\n",
    "rlc": "RLC NOTCH\nV1 1 0 AC 1\nR1 1 2 1K\nL1 2 3 10M\nC1 3 0 100N\n.END\n",
    "ce": "CE STAGE\nV1 1 0 AC 1\nR1 1 2 1K\nQH1 3 2 0\nR2 3 0 5K\nC1 3 0 1P\n.END\n",
    "mos": "MOS STAGE\nV1 1 0 AC 1\nR1 1 2 1K\nMH1 3 2 0 0\nR2 3 0 10K\n.END\n",
    "ctrl": "CONTROLLED\nV1 1 0 AC 1\nR1 1 2 1K\nVSC1 2 0\nF1 3 0 VSC1 5\nR2 3 0 1K\nH1 4 0 VSC1 2\nR3 4 0 1K\nG1 5 0 3 0 0.01\nR4 5 0 1K\nI1 0 5 AC 1\n.END\n",
    "misc": "MISC\nV1 1 0 AC 1\nR1 1 2 1K\nXOTA2 2 0 3\nR2 3 0 1K\nXFMR1 3 0 4 0\nR3 4 0 2K\nJ1 4 3 0\nC1 4 0 1N\n.END\n",
}

def y(*a): return "\n".join(a) + "\n"

def cases():
    for name, net in NETLISTS.items():
        last = {"rc": "V2/V1", "sk": "V3/V1", "skgbp": "V3/V1", "mfb": "V4/V1", "rlc": "V3/V1",
                "ce": "V3/V1", "mos": "V3/V1", "ctrl": "V5/V1", "misc": "V4/V1"}[name]
        base = {"net": (name + ".cir", net)}
        nonideal = name == "skgbp"
        if nonideal:
            yield name + "-err", base, [], y(name, "y", "n", "", "1Meg")
            yield name + "-err-values", base, [], y(name, "y", "y", "", "1Meg", "2Meg")
            yield name + "-plain", base, [], y(name, "n", "", "n", "n", "n", "y", last, "n")
            continue
        yield name + "-plain", base, [], y(name, "", "n", "n", "n", "y", last, "n")
        yield name + "-numeric", base, [], y(name, "", "n", "y", "n", "n", "y", last, "n")
        yield name + "-threshold", base, [], y(name, "", "n", "y", "y", "0.01", "n", "y", last, "n")
        yield name + "-sortvar", base, [], y(name, "", "y", "G1", "n", "n", "y", last, "n")
        yield name + "-filter", base, [], y(name, "", "n", "y", "n", "y", "", "y", last, "n")
        yield name + "-eof", base, [], y(name, "", "n")
        yield name + "-badeq", base, [], y(name, "", "n", "n", "n", "y", "V9/V1", "(V2", last, "n")
    # System Mode and Data File Mode from files an earlier run left.
    yield "sk-system", {"net": ("sk.mtx", None)}, ["-s"], y("sk", "", "n", "y", "n", "y", "", "y", "V3/V1", "n")
    yield "sk-data", {"net": ("sk.dat", None)}, ["-d"], y("sk", "", "n", "y", "n", "y", "", "y", "V3/V1", "V2/V1", "n")

def main():
    exe, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    os.makedirs(out, exist_ok=True)
    made = {}  # files of earlier cases, for the modes that start from them
    for name, files, args, answers in cases():
        d = tempfile.mkdtemp()
        fname, text = files["net"]
        if text is None:
            src = made.get(fname)
            if src is None:
                continue
            shutil.copy(src, os.path.join(d, fname))
        else:
            with open(os.path.join(d, fname), "w") as f:
                f.write(text)
        try:
            p = subprocess.run([exe] + args, input=answers.encode(), cwd=d, capture_output=True, timeout=60)
            console, status = p.stdout, p.returncode
        except subprocess.TimeoutExpired:
            console, status = b"TIMEOUT", -1
        dest = os.path.join(out, name)
        shutil.rmtree(dest, ignore_errors=True)
        os.makedirs(dest)
        with open(os.path.join(dest, "_console"), "wb") as f:
            f.write(console + b"\n[status %d]\n" % status)
        for fn in sorted(os.listdir(d)):
            if fn.startswith("tv") or fn.startswith("."):
                fn_out = "_temp_" + fn  # names left behind are kept, renamed
            else:
                fn_out = fn
            shutil.copy(os.path.join(d, fn), os.path.join(dest, fn_out))
            if name.endswith("-filter") or name.endswith("-plain"):
                made.setdefault(fn, os.path.join(dest, fn_out))
        shutil.rmtree(d)

main()
