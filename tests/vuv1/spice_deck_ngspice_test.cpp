// SPICE decks as ngspice users write them run unchanged in both programs:
// the network function this program solves, evaluated with the values of
// its data file, equals ngspice's AC analysis of the same file.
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

// One parameterised case. The name becomes the test's name, and the include text is written as
// parts.inc beside c.cir so that a deck line ".include parts.inc" finds it. The equation is typed
// after the dialogue's answers and is also the key of the headings looked up in c.det.
struct Deck {
    const char* name;
    const char* text;      // the whole deck, title to .end
    const char* include;   // the text of parts.inc beside it, or nullptr
    const char* equation;  // typed in the solve dialogue, with node names
};

// Every deck writes its probe with wrdata in a .control block, which this
// program reads over. Computed values are chosen so that the "%g" forms of
// the data file are exact.
const Deck decks[] = {
    {"opamp_filter_with_subcircuit_opamp",
     "Multiple-feedback low-pass filter\n"
     ".param R=10k C=10n\n"
     "V1 in 0 DC 0 AC 1\n"
     "R1 in n1 {R}\n"
     "R2 n1 out {2*R}\n"
     "R3 n1 n2 {R}\n"
     "C1 n1 0 {2*C}\n"
     "C2 n2 out {C/2}\n"
     "XU1 0 n2 out opamp\n"
     "RL out 0 10k\n"
     ".subckt opamp inp inn out\n"
     "Rin inp inn 1meg\n"
     "E1 int 0 inp inn 100k\n"
     "Rout int out 100\n"
     ".ends opamp\n"
     ".control\nac dec 3 10 10meg\nwrdata out.txt v(out)\n.endc\n"
     ".end\n",
     nullptr, "V(out)"},
    {"nested_subcircuits_continuations_comments",
     "RC ladder of nested sections\n"
     "* two sections, each two halves\n"
     "Vin in gnd AC 1 ; the drive\n"
     "Xa in mid section\n"
     "Xb mid\n+ out section $ continued\n"
     "RL out gnd 100k\n"
     ".subckt section i o\n"
     "X1 i 1 half\n"
     "X2 1 o half\n"
     ".ends section\n"
     ".subckt half a b\n"
     "R1 a b\n+ 1k\n"
     "C1 b 0 10n\n"
     ".ends\n"
     ".ac dec 3 10 10meg\n"
     ".control\nrun\nwrdata out.txt v(out)\n.endc\n"
     ".end\n",
     nullptr, "V(out)/V(in)"},
    {"include_param_and_sources",
     "Included band-pass with a sine source\n"
     ".include parts.inc\n"
     ".param L0=10m C0={2*CB}\n"
     "V1 in 0 SIN(0 1 1k) AC 1\n"
     "RS in a 50\n"
     "X1 a out tank\n"
     "RL out 0 1k\n"
     "G1 0 out2 out 0 1m\n"
     "R2 out2 0 2k\n"
     ".control\nac dec 3 10 10meg\nwrdata out.txt v(out2,out)\n.endc\n"
     ".end\n",
     ".param CB=50n\n"
     ".subckt tank p q\n"
     "L1 p m {L0}\n"
     "C1 m q {C0}\n"
     "R1 q 0 200\n"
     ".ends tank\n",
     "V(out2,out)"},
    {"current_sensed_by_a_zero_volt_source",
     "F and H sources on Vsense\n"
     "V1 in 0 AC 1\n"
     "R1 in a 1k\n"
     "Vsense a b 0\n"
     "C1 b 0 100n\n"
     "F1 0 y Vsense 10\n"
     "R2 y 0 1k\n"
     "C2 y 0 10n\n"
     "H1 z 0 Vsense 500\n"
     "R3 z w 1k\n"
     "C3 w 0 100n\n"
     ".control\nac dec 3 10 10meg\nwrdata out.txt v(y)+v(w)\n.endc\n"
     ".end\n",
     nullptr, "V(y)+V(w)"},
    {"subcircuit_parameters",
     "Two dividers with parameters\n"
     ".param G=2\n"
     "V1 in 0 AC 1\n"
     "X1 in mid div params: R=2k\n"
     "X2 mid out div\n"
     "C1 out 0 1u\n"
     ".subckt div p n params: R=1k\n"
     ".param R2={R*G}\n"
     "R1 p n {R}\n"
     "R2 n 0 {R2}\n"
     ".ends\n"
     ".control\nac dec 3 10 10meg\nwrdata out.txt v(out)\n.endc\n"
     ".end\n",
     nullptr, "V(out)"},
};

// Found by gtest for a Deck parameter, so failure messages show the case's name instead of the
// struct's raw bytes.
void PrintTo(const Deck& d, std::ostream* os) { *os << d.name; }

// Empty fixture; TestWithParam supplies GetParam with one Deck per instantiated case.
class SpiceDeckNgspice : public testing::TestWithParam<Deck> {};

}  // namespace

// Runs ngspice on the deck first, then this program on the same c.cir through its dialogue. It
// reads the numerator and denominator terms from c.det and the element values from c.dat, and
// evaluates their ratio at every frequency ngspice wrote. Each result is compared with ngspice's
// complex value.
TEST_P(SpiceDeckNgspice, SameDeckSameAcResponse) {
    const Deck& d = GetParam();
    // Both programs read c.cir from this one directory and write their outputs beside it.
    TempDir dir;
    dir.write("c.cir", d.text);
    if (d.include) dir.write("parts.inc", d.include);

    std::string why;
    // On failure, run_ngspice reports its reason in why, which becomes the failure message.
    ASSERT_TRUE(run_ngspice(dir, why, "c.cir")) << why;
    // Without out.txt the wrdata line never ran, so ngspice's log is shown instead of parsing
    // nothing.
    ASSERT_TRUE(dir.files().count("out.txt")) << "ngspice wrote no data:\n" << dir.read("ng.log");
    const auto rows = read_ngspice_rows(dir.read("out.txt"));
    // Every deck sweeps "dec 3" from 10 Hz to 10 MHz, three points a decade over six decades, so
    // fewer than 18 rows means the sweep stopped short.
    ASSERT_GE(rows.size(), 18u) << dir.read("ng.log");

    // Standard input: the netlist's base name c, the dialogue's replies, the equation after the y,
    // and a final n.
    auto run = tarvel_test::run_tarvel(
        dir, {}, std::string("c\n\nn\nn\nn\ny\n") + d.equation + "\nn\n", 60.0);
    ASSERT_EQ(run.status, 0) << run.output;
    // The "Processing: ...Done" line shows that the equation was accepted and solved, not refused.
    ASSERT_NE(run.output.find(std::string("Processing: ") + d.equation + "...Done\n"),
              std::string::npos)
        << run.output;
    const std::string det = dir.read("c.det");
    const auto values = data_values(dir.read("c.dat"));
    std::vector<Term> num, den;
    // listed_terms throws when it cannot read a listing, so the whole c.det is printed to show
    // what was there.
    ASSERT_NO_THROW(num = listed_terms(det, std::string("Numerator of: ") + d.equation + "\n"))
        << det;
    ASSERT_NO_THROW(den = listed_terms(det, std::string("Denominator of: ") + d.equation + "\n"))
        << det;
    for (const auto& p : rows) {
        // AC analysis at f hertz evaluates the network function on the imaginary axis, s = j 2 pi
        // f.
        const cplx s(0.0, 2.0 * std::numbers::pi * p.f);
        cplx h;
        ASSERT_NO_THROW(h = evaluate(num, values, s) / evaluate(den, values, s));
        // The error is relative to ngspice's magnitude, so responses many decades down the sweep
        // are judged on their own scale.
        const double err = std::abs(h - p.value) / std::abs(p.value);
        EXPECT_LT(err, 1e-6) << d.name << " at " << p.f << " Hz: program " << h << ", ngspice "
                             << p.value;
    }
}

// Each case's name becomes the test's name, so names must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Decks, SpiceDeckNgspice, testing::ValuesIn(decks),
                         [](const testing::TestParamInfo<Deck>& info) {
                             return std::string(info.param.name);
                         });
