// Cross-check of solved network functions against ngspice's AC analysis.
// The program runs end to end (netlist, matrix, determinants, solve dialogue);
// its result is read back from the determinant file as symbolic terms and
// evaluated at s = j*2*pi*f with the element values of the data file.
// ngspice must be installed: a missing simulator fails these tests.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "support/ngspice.h"
#include "support/run_tarvel.h"

using tarvel_test::cplx;
using tarvel_test::data_values;
using tarvel_test::evaluate;
using tarvel_test::listed_terms;
using tarvel_test::read_ngspice_rows;
using tarvel_test::run_ngspice;
using tarvel_test::TempDir;
using tarvel_test::Term;

namespace {

struct Circuit {
    const char* name;
    const char* elements;  // netlist lines understood by both programs
    const char* equation;  // typed in the solve dialogue
    const char* probe;     // the same quantity for ngspice
};

// Values are chosen so that the "%g" forms in the matrix file are exact.
const Circuit circuits[] = {
    {"sallen_key_lowpass_gain_two",
     "V1 1 0 AC 1\nR1 1 2 10k\nR2 2 3 10k\nC1 2 4 10n\nC2 3 0 10n\nE1 4 0 3 0 2\n", "V4", "v(4)"},
    {"bridged_t", "V1 1 0 AC 1\nR1 1 2 1k\nR2 2 3 1k\nC1 2 0 100n\nC2 1 3 10n\nRL 3 0 10k\n", "V3",
     "v(3)"},
    {"gyrator_loaded_ladder",
     "V1 1 0 AC 1\nR1 1 2 1k\nC1 2 0 10n\nR2 2 3 1k\nRL 3 0 10k\n"
     "G1 0 3 4 0 1m\nG2 4 0 3 0 1m\nCL 4 0 100n\n",
     "V3", "v(3)"},
    {"common_emitter_hybrid_pi",
     "V1 1 0 AC 1\nRS 1 2 1k\nRPI 2 3 2.5k\nCPI 2 3 10p\nG1 4 3 2 3 40m\nRO 4 3 50k\n"
     "CMU 2 4 2p\nRE 3 0 100\nRC 4 0 5k\n",
     "V4", "v(4)"},
    {"current_controlled_current_source",
     "V1 1 0 AC 1\nR1 1 2 1k\nVSC1 2 3 0\nC1 3 0 100n\nF1 0 4 VSC1 10\nR2 4 0 1k\nC2 4 0 10n\n"
     "R3 4 2 10k\n",
     "V4", "v(4)"},
    {"current_controlled_voltage_source",
     "V1 1 0 AC 1\nR1 1 2 1k\nVSC1 2 3 0\nL1 3 0 10m\nH1 4 0 VSC1 500\nR2 4 5 1k\nC2 5 0 100n\n",
     "V5", "v(5)"},
    {"current_source_into_rlc", "I1 0 1 AC 1\nR1 1 0 1k\nC1 1 2 10n\nL1 2 0 1m\nR2 2 0 500\n", "V2",
     "v(2)"},
    {"twin_t_notch",
     "V1 1 0 AC 1\nR1 1 2 10k\nR2 2 3 10k\nC3 2 0 20n\nC1 1 4 10n\nC2 4 3 10n\nR3 4 0 5k\n"
     "RL 3 0 100k\n",
     "V3", "v(3)"},
    {"series_rlc_differential_output", "V1 1 0 AC 1\nR1 1 2 50\nL1 2 3 10m\nC1 3 0 1u\nR2 3 0 50\n",
     "V(2,3)", "v(2,3)"},
    {"finite_gain_inverting_amplifier_ratio",
     "V1 1 0 AC 1\nRS 1 5 50\nR1 5 2 1k\nR2 2 3 10k\nC1 2 3 1n\nE1 3 0 0 2 1000\nRL 3 0 2k\n",
     "V3/V5", "v(3)/v(5)"},
};

void PrintTo(const Circuit& c, std::ostream* os) { *os << c.name; }

class NgspiceCrossCheck : public testing::TestWithParam<Circuit> {};

}  // namespace

TEST_P(NgspiceCrossCheck, NetworkFunctionAgreesWithAcAnalysis) {
    const Circuit& c = GetParam();
    TempDir dir;
    const std::string title = std::string("CROSSCHECK ") + c.name + "\n";
    dir.write("c.cir", title + c.elements + ".END\n");
    dir.write("ng.cir", title + c.elements + ".control\nac dec 3 10 10meg\nwrdata out.txt " +
                            c.probe + "\n.endc\n.end\n");

    std::string why;
    ASSERT_TRUE(run_ngspice(dir, why)) << why;
    const auto files = dir.files();
    ASSERT_TRUE(files.count("out.txt")) << "ngspice wrote no data:\n" << dir.read("ng.log");
    const auto rows = read_ngspice_rows(dir.read("out.txt"));
    ASSERT_GE(rows.size(), 18u) << dir.read("ng.log");

    // Netlist name, output file, no sort variable, no numbers, no filter
    // request, then the equation.
    auto run = tarvel_test::run_tarvel(
        dir, {}, std::string("c\n\nn\nn\nn\ny\n") + c.equation + "\nn\n", 60.0);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_NE(run.output.find(std::string("Processing: ") + c.equation + "...Done\n"),
              std::string::npos)
        << run.output;
    const std::string det = dir.read("c.det");
    const auto values = data_values(dir.read("c.dat"));
    std::vector<Term> num, den;
    ASSERT_NO_THROW(num = listed_terms(det, std::string("Numerator of: ") + c.equation + "\n"))
        << det;
    ASSERT_NO_THROW(den = listed_terms(det, std::string("Denominator of: ") + c.equation + "\n"))
        << det;

    for (const auto& p : rows) {
        const cplx s(0.0, 2.0 * std::numbers::pi * p.f);
        cplx h;
        ASSERT_NO_THROW(h = evaluate(num, values, s) / evaluate(den, values, s));
        const double err = std::abs(h - p.value) / std::abs(p.value);
        EXPECT_LT(err, 1e-6) << c.name << " at " << p.f << " Hz: program " << h << ", ngspice "
                             << p.value;
    }
}

INSTANTIATE_TEST_SUITE_P(Circuits, NgspiceCrossCheck, testing::ValuesIn(circuits),
                         [](const testing::TestParamInfo<Circuit>& info) {
                             return std::string(info.param.name);
                         });
