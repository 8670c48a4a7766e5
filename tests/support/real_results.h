// Determinants as the program computes them: build/tarvel solves for the
// last node of a circuit, and the records of the data file it leaves are
// read back. Checks of the fast text paths run on these besides random text.
#pragma once

#include <string>
#include <vector>

namespace tarvel_test {

struct RealResult {
    std::string circuit;
    std::string denominator;
    std::string numerator;  // of the last node's voltage
};

// RC ladders, a Sallen-Key cascade with ideal op amps and a small bipolar
// stage, each run once per test program.
const std::vector<RealResult>& real_results();

// RC ladder of n sections (series R, shunt C), driven at node 1.
std::string rc_ladder_netlist(int sections);

}  // namespace tarvel_test
