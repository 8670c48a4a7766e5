#!/bin/sh
# Folds the inputs that long fuzz runs found (build-fuzz/corpus/<target>/,
# see scripts/fuzz.sh) into fuzz/found/<target>.tar.gz: only inputs that add
# coverage beyond the seeds and the inputs already kept are added. The test
# suite's fuzz check replays these archives with the seeds.
#
#   sh scripts/fuzz-merge.sh [target ...]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
targets="$*"
if [ -z "$targets" ]; then
    targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
fi
mkdir -p fuzz/found
for t in $targets; do
    [ -d "build-fuzz/corpus/$t" ] || continue
    work="$root/build-fuzz/merge/$t"
    rm -rf "$work" && mkdir -p "$work"
    cp "fuzz/corpus/$t"/* "$work"/
    [ -f "fuzz/found/$t.tar.gz" ] && tar -xzf "fuzz/found/$t.tar.gz" -C "$work"
    (cd build-fuzz && ASAN_OPTIONS=detect_leaks=0 "$root/build-fuzz/fuzz_$t" -merge=1 -max_len=4096 \
        -timeout=10 -rss_limit_mb=2048 "$work" "$root/build-fuzz/corpus/$t" >"$root/build-fuzz/merge-$t.log" 2>&1)
    for seed in "fuzz/corpus/$t"/*; do rm -f "$work/$(basename "$seed")"; done
    tar -czf "fuzz/found/$t.tar.gz" -C "$work" .
    echo "$t: $(ls "$work" | wc -l) inputs kept"
done
