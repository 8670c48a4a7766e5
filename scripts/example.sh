#!/bin/sh
# Runs the bundled RC low-pass example non-interactively: the answers of the
# dialogue come from examples/rc_lowpass.answers. The reports are left in
# example-run/.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
rm -rf example-run && mkdir example-run
cp examples/rc_lowpass.cir example-run/
cd example-run
status=0
../build/tarvel < ../examples/rc_lowpass.answers || status=$?
echo
echo "Exit status $status. Files left in example-run/:"
ls -l
exit $status
