#!/bin/sh
# The whole test suite: a normal build, one under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short, repeatable run of every fuzz
# target on its corpus (scripts/fuzz.sh 0). Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
(cd build && ctest --output-on-failure -j2 --timeout 900)
cmake -S . -B build-san -DTARVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-san -j"$(nproc)"
(cd build-san && ctest --output-on-failure -j2 --timeout 900)
sh scripts/fuzz.sh 0
echo "All tests passed."
