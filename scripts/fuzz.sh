#!/bin/sh
# Builds the fuzz targets of fuzz/ (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each one on its seed
# corpus for a while. A crash, a sanitizer report, an input that takes over
# a second or an allocation past the memory limit stops the script with a
# non-zero status; the input that caused it is left in build-fuzz/findings/.
#
#   sh scripts/fuzz.sh [seconds per target] [target ...]
#
# With 0 seconds (the test suite's check) each target replays its seed corpus
# and then runs a fixed number of mutations from a fixed seed into a fresh
# scratch corpus, so the check does the same work on every machine.
#
# New inputs the fuzzer finds go to build-fuzz/corpus/<target>/, never into
# the seed corpus of the source tree.
set -eu
cd "$(dirname "$0")/.."
# The targets work in a directory of their own: every path they get is absolute.
root=$(pwd)
seconds=${1:-20}
[ $# -gt 0 ] && shift

need=""
command -v clang++ >/dev/null 2>&1 || need="$need clang"
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    need="$need libclang-rt-14-dev"
if [ -n "$need" ]; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -q && $SUDO apt-get install -y -q $need
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEL_FUZZ=ON -DTARVEL_TESTS=OFF >/dev/null
cmake --build build-fuzz -j2

targets="$*"
if [ -z "$targets" ]; then
    targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
fi
mkdir -p build-fuzz/findings
status=0
for t in $targets; do
    mkdir -p "build-fuzz/corpus/$t"
    case $t in
        netlist) dict="-dict=$root/fuzz/netlist.dict" ;;
        algebra | matrix_file | data_file) dict="-dict=$root/fuzz/algebra.dict" ;;
        equation) dict="-dict=$root/fuzz/equation.dict" ;;
        filter_request | error_request) dict="-dict=$root/fuzz/request.dict" ;;
        *) dict="" ;;
    esac
    # Inputs earlier long runs found (scripts/fuzz-merge.sh) are replayed
    # with the seeds.
    found=""
    if [ -f "fuzz/found/$t.tar.gz" ]; then
        found="$root/build-fuzz/found/$t"
        rm -rf "$found" && mkdir -p "$found"
        tar -xzf "fuzz/found/$t.tar.gz" -C "$found"
    fi
    if [ "$seconds" = 0 ]; then
        echo "== fuzz_$t: seed corpus, found inputs and 20000 fixed mutations"
        out="$root/build-fuzz/check/$t"
        rm -rf "$out" && mkdir -p "$out"
        budget="-seed=1 -runs=20000"
    else
        echo "== fuzz_$t: ${seconds}s"
        out="$root/build-fuzz/corpus/$t"
        budget="-max_total_time=$seconds"
    fi
    if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
        "$root/build-fuzz/fuzz_$t" $budget -timeout=1 -rss_limit_mb=2048 \
        -malloc_limit_mb=1024 -max_len=4096 -print_final_stats=1 $dict \
        -artifact_prefix="$root/build-fuzz/findings/$t-" \
        "$out" "$root/fuzz/corpus/$t" $found >"build-fuzz/$t.log" 2>&1; then
        # The limit is wall-clock time: on a loaded machine a quick input can
        # pass it. A timeout counts only when the input is slow again alone.
        artifact=$(ls -t build-fuzz/findings/$t-timeout-* 2>/dev/null | head -n 1)
        if grep -q "libFuzzer: timeout" "build-fuzz/$t.log" && [ -n "$artifact" ] &&
            "$root/build-fuzz/fuzz_$t" -timeout=1 "$root/$artifact" >"build-fuzz/$t.recheck.log" 2>&1; then
            echo "fuzz_$t: a timeout that did not repeat when run alone (machine load): $artifact"
        else
            echo "fuzz_$t found a fault:"
            tail -n 40 "build-fuzz/$t.log"
            status=1
        fi
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "build-fuzz/$t.log" || true
done
exit $status
