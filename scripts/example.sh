#!/bin/sh
# Runs the bundled examples non-interactively: each netlist in examples/ is
# analysed with the answers of its .answers file fed on standard input, as a
# user would script the dialogue, with --html so that each run also leaves
# its HTML page. The reports are left in example-run/NAME/. Only the program
# is built, not the test suite.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh program
rm -rf example-run && mkdir example-run
status=0
for answers in examples/*.answers; do
    name=$(basename "$answers" .answers)
    mkdir "example-run/$name"
    cp "examples/$name.cir" "example-run/$name/"
    echo "=== $name"
    (cd "example-run/$name" && ../../build/tarvel --html < "../../$answers" > console.txt) || status=$?
    ls "example-run/$name"
done
echo
echo "Reports in example-run/: rc_lowpass/rc_lowpass.det, sallen_key/sallen_key.fun (filter report),"
echo "sallen_key_gbp/sallen_key_gbp.err (op amp gain-bandwidth error report)."
echo "Open a page in a web browser, for example example-run/sallen_key/sallen_key.html."
exit $status
