#!/bin/sh
# Installs what a fresh machine lacks, then configures and builds into build/.
#   sh scripts/setup.sh           the program and the whole test suite
#   sh scripts/setup.sh program   the program alone (what the examples need)
set -eu
cd "$(dirname "$0")/.."
what="${1:-all}"
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
# Poles and zeros of the HTML page come from Eigen's generalized eigensolver.
[ -f /usr/include/eigen3/Eigen/Dense ] || need="$need libeigen3-dev"
# Big integers and multi-precision sums for results too large to write.
[ -f /usr/include/gmpxx.h ] || need="$need libgmp-dev"
# SPICE decks' .param expressions are read by muparser.
[ -f /usr/include/muParser.h ] || need="$need libmuparser-dev"
command -v pkg-config >/dev/null 2>&1 || need="$need pkg-config"
if [ "$what" != program ]; then
    [ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
    # The cross-check of solved network functions runs ngspice in batch mode.
    command -v ngspice >/dev/null 2>&1 || need="$need ngspice"
    # The tests of the HTML page load it in a headless browser and check it with tidy.
    command -v chromium >/dev/null 2>&1 || need="$need chromium"
    command -v tidy >/dev/null 2>&1 || need="$need tidy"
    [ -f /usr/include/zlib.h ] || need="$need zlib1g-dev"
fi
if [ -n "$need" ]; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -q && $SUDO apt-get install -y -q $need
fi
if [ "$what" = program ]; then
    # An existing configuration keeps its choice of building the tests.
    if [ -f build/CMakeCache.txt ]; then
        cmake -S . -B build >/dev/null
    else
        cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_TESTS=OFF >/dev/null
    fi
    cmake --build build -j"$(nproc)" --target tarvel
else
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_TESTS=ON >/dev/null
    cmake --build build -j"$(nproc)"
fi
