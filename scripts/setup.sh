#!/bin/sh
# Installs what a fresh machine lacks, then configures and builds into build/.
set -eu
cd "$(dirname "$0")/.."
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
# SPICE decks' .param expressions are read by muparser.
[ -f /usr/include/muParser.h ] || need="$need libmuparser-dev"
command -v pkg-config >/dev/null 2>&1 || need="$need pkg-config"
# The cross-check of solved network functions runs ngspice in batch mode.
command -v ngspice >/dev/null 2>&1 || need="$need ngspice"
if [ -n "$need" ]; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -q && $SUDO apt-get install -y -q $need
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
