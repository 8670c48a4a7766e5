// SPICE decks read into the program's own element lines: what passes
// unchanged, what is rewritten and what is refused.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/fatal.h"
#include "support/run_tarvel.h"
#include "vuv1/deck.h"
#include "vuv1/vuv1.h"

using tarvel::Fatal;
using tarvel::vuv1::Deck;
using tarvel::vuv1::NodeName;
using tarvel::vuv1::read_deck;

namespace {

// Include files held in memory, by the path the deck asks for.
struct Files {
    std::map<std::string, std::string> files;
    tarvel::vuv1::IncludeReader reader() const {
        return [this](const std::string& path, std::string& text) {
            auto it = files.find(path);
            if (it == files.end()) return false;
            text = it->second;
            return true;
        };
    }
};

Deck deck(const std::string& text, const Files& files = {}, const std::string& dir = "") {
    return read_deck(text, dir, files.reader());
}

std::string matrix_of(const std::string& netlist) {
    tarvel::vuv1::Vuv1 run;
    return tarvel::vuv1::netlist_to_matrix(netlist, run);
}

std::string refusal(const std::string& text, const Files& files = {}) {
    try {
        deck(text, files);
    } catch (const Fatal& f) {
        return f.message;
    }
    return "(accepted)";
}

}  // namespace

// Netlists of numbered nodes give the same matrix file as without the deck
// reader, and name no node.
TEST(SpiceDeck, NumberedNetlistsReadAsBefore) {
    const char* netlists[] = {
        "RC\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\n.END\n",
        // A signed element of the program's own form is no continuation.
        "SIGNS\nV1 1 0 AC 1\n+R1 1 2 1k\n-R3 2 0 10k\n+C1 2 0 1n\n.end\n",
        // Comments, a title like a comment, a mixed-case end word read over.
        "* title\n* note\nV1 1 0 ac 1\nR1 1 2 1k * trailing\n.End\nR2 2 0 1k\n.END\nR9 9 0 1\n",
        // Node fields across a line end, as the word reader takes them.
        "SPLIT\nV1 1 0 AC 1\nR1 1\n2 1k\nC1 2 0 1n\n.END\n",
        "CONTROLLED\nV1 1 0 AC 1\nR1 1 2 1k\nVSC1 2 3 0\nC1 3 0 100n\nF1 0 4 VSC1 10\nR2 4 0 1k\n"
        "H1 5 0 VSC1 500\nR3 5 0 1k\nE1 6 0 4 0 2\nR4 6 0 1k\nG1 0 7 6 0 1m\nR5 7 0 1k\n.END\n",
        "AMPS\nV1 1 0 AC 1\nR1 1 2 1k\nR2 2 3 10k\nXOA1 0 2 3\nXNOA2 0 3 4\nR3 4 0 1k\n"
        "QL1 4 5 0\nMH2 5 4 0 0\nI1 0 5 dc 1\nD1 5 0\nXFMR1 5 0 6 0\nR6 6 0 1\n.END\n",
        "NO END LINE\nV1 1 0 AC 1\nR1 1 2 1k\nC1 2 0 1n",
    };
    for (const char* netlist : netlists) {
        const Deck d = deck(netlist);
        EXPECT_TRUE(d.names.empty()) << netlist;
        EXPECT_EQ(matrix_of(d.text), matrix_of(netlist)) << netlist;
    }
    for (const char* file :
         {"tests/vuv1/fixtures/noninverting.cir", "tests/vuv1/fixtures/rc_lowpass.cir",
          "examples/rc_lowpass.cir", "examples/sallen_key.cir", "examples/sallen_key_gbp.cir"}) {
        const std::string text = tarvel_test::read_file(tarvel_test::source_path(file));
        EXPECT_EQ(matrix_of(deck(text).text), matrix_of(text)) << file;
    }
}

struct Rewrite {
    const char* name;
    const char* netlist;
    const char* expected;  // the element lines the passes read
    std::vector<NodeName> names;
};

// Expected forms written by hand from the rules: names numbered above the
// highest numbered node in order of appearance, instances expanded with
// their element and internal node names suffixed by the instance path.
const Rewrite rewrites[] = {
    {"named_nodes",
     "T\nV1 in 0 AC 1\nR1 in 3 1k\nR2 out in 2k\nC1 out GND 1n\nR3 3 gnd 1k\n.end\n",
     "T\nV1 4 0 AC 1\nR1 4 3 1k\nR2 5 4 2k\nC1 5 0 1n\nR3 3 0 1k\n.end\n",
     {{4, "in"}, {5, "out"}}},
    // A field of name characters that begins with a digit is a name too,
    // as in SPICE; a whole number stays a number.
    {"names_beginning_with_a_digit",
     "T\nV1 1 0 AC 1\nR1 1 2a 1k\nR2 2A 0 1k\nR3 2a 3_b 1k\nR4 3_b 02 1k\n.end\n",
     "T\nV1 1 0 AC 1\nR1 1 3 1k\nR2 3 0 1k\nR3 3 4 1k\nR4 4 02 1k\n.end\n",
     {{3, "2a"}, {4, "3_b"}}},
    {"names_fold_case",
     "T\nR1 Out 0 1k\nR2 OUT iN 1k\nR3 in 0 1k\n.end\n",
     "T\nR1 1 0 1k\nR2 1 2 1k\nR3 2 0 1k\n.end\n",
     {{1, "out"}, {2, "in"}}},
    {"continuation_and_comments",
     "T\nV1 in 0\n+ DC 0 AC 1 0 ; source\nR1 in out $ the load\n+ 1k\n* a comment between\nC1 out "
     "0\n+ 1n\n.end\n",
     "T\nV1 1 0 DC 0 AC 1 0 \nR1 1 2  1k\nC1 2 0 1n\n.end\n",
     {{1, "in"}, {2, "out"}}},
    // A field such as "2.5" is read as node 2 (with a warning): names are
    // numbered above it, so that none becomes node 2 as well; so are the
    // fields of an instance before its subcircuit's name.
    {"names_above_the_node_a_glued_field_is_read_as",
     "T\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 2.5 1k\nX1 out 7.1 sub\n.subckt sub a b\nR1 a b "
     "1k\n.ends\n.end\n",
     "T\nV1 8 0 AC 1\nR1 8 9 1k\nR2 9 2.5 1k\nR1_X1 9 7.1 1k\n.end\n",
     {{8, "in"}, {9, "out"}}},
    // Nodes may be named poly and value.
    {"nodes_named_poly_and_value",
     "T\nE1 poly 0 value 0 2\nG1 0 value poly 0 1m\n.end\n",
     "T\nE1 1 0 2 0 2\nG1 0 2 1 0 1m\n.end\n",
     {{1, "poly"}, {2, "value"}}},
    {"control_block_and_cards",
     "T\nV1 in 0 SIN(0 1 1k) AC 1\n.control\nac dec 10 1 1meg\nplot v(out)\n.endc\n.ac dec 10 1 "
     "1k\n"
     ".model QN NPN(BF=100\n+ IS=1e-15)\n.options reltol=1e-6\nR1 in 0 1k\n.tran 1u 1m\n.end\n",
     "T\nV1 1 0 SIN(0 1 1k) AC 1\nR1 1 0 1k\n.end\n",
     {{1, "in"}}},
    {"param_and_expressions",
     "T\n.param R=10k C = 1n\n.param RF={2*R} F0='1/(2*pi*R*C)'\nR1 a 0 {R}\nR2 a b {RF}\nC1 b 0 "
     "{C*2}\n"
     "R3 b 0 {1k+500}\n.end\n",
     "T\nR1 1 0 10000\nR2 1 2 20000\nC1 2 0 2.0000000000000001e-09\nR3 2 0 1500\n.end\n",
     {{1, "a"}, {2, "b"}}},
    // Scale suffixes after the first number of an expression; the last
    // ones far enough in that reading from the wrong place ran off the end.
    {"scale_suffixes_anywhere_in_an_expression",
     "T\nR1 a 0 {8*1n}\nC1 a 0 {2*3meg+1k}\nR2 a 0 {1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+2.2u}\n"
     "R3 a 0 {(2.5)*2mil}\n.end\n",
     "T\nR1 1 0 8.0000000000000005e-09\nC1 1 0 6001000\nR2 1 0 16.000002200000001\n"
     "R3 1 0 0.000127\n.end\n",
     {{1, "a"}}},
    {"model_names_after_nodes",
     "T\nQ1 c b e QNPN\nM1 d g s bulk NMOS L=1u W=2u\nD1 a k DMOD\n.end\n",
     "T\nQ1 1 2 3 QNPN\nM1 4 5 6 7 NMOS L=1u W=2u\nD1 8 9 DMOD\n.end\n",
     {{1, "c"}, {2, "b"}, {3, "e"}, {4, "d"}, {5, "g"}, {6, "s"}, {7, "bulk"}, {8, "a"}, {9, "k"}}},
    {"sensing_v_source_becomes_vsc",
     "T\nV1 in 0 AC 1\nVsense in x 0\nR1 x 0 1k\nF1 0 y Vsense 10\nH1 z 0 vsense 5\nR2 y 0 1k\nR3 "
     "z 0 1k\n.end\n",
     "T\nV1 1 0 AC 1\nVSCVsense 1 2 0\nR1 2 0 1k\nF1 0 3 VSCVsense 10\nH1 4 0 VSCvsense 5\nR2 3 0 "
     "1k\n"
     "R3 4 0 1k\n.end\n",
     {{1, "in"}, {2, "x"}, {3, "y"}, {4, "z"}}},
    {"subcircuit_once",
     "T\nV1 in 0 AC 1\nX1 in out 0 amp\nRL out 0 1k\n.subckt amp inp outp ref\nRin inp ref 1meg\n"
     "E1 mid ref inp ref 100\nRo mid outp 100\n.ends amp\n.end\n",
     "T\nV1 1 0 AC 1\nRin_X1 1 0 1meg\nE1_X1 3 0 1 0 100\nRo_X1 3 2 100\nRL 2 0 1k\n.end\n",
     {{1, "in"}, {2, "out"}, {3, "mid_x1"}}},
    {"subcircuits_nested_and_numbered_inside",
     "T\nV1 1 0 AC 1\nXa 1 2 stage\nXb 2 3 stage\n.SUBCKT stage i o\nX1 i 1 half\nX2 1 o "
     "half\n.ENDS\n"
     ".subckt half a b\nR1 a b 1k\nC1 b 0 1n\n.ends\n.end\n",
     "T\nV1 1 0 AC 1\nR1_X1_XA 1 4 1k\nC1_X1_XA 4 0 1n\nR1_X2_XA 4 2 1k\nC1_X2_XA 2 0 1n\n"
     "R1_X1_XB 2 5 1k\nC1_X1_XB 5 0 1n\nR1_X2_XB 5 3 1k\nC1_X2_XB 3 0 1n\n.end\n",
     {{4, "1_xa"}, {5, "1_xb"}}},
    {"subcircuit_parameters",
     "T\n.param G=2\nX1 a 0 div params: R=2k\nX2 b 0 div\n.subckt div p n params: R=1k\n.param "
     "R2={R*G}\n"
     "R1 p m {R}\nR2 m n {R2}\n.ends\n.end\n",
     "T\nR1_X1 1 2 2000\nR2_X1 2 0 4000\nR1_X2 3 4 1000\nR2_X2 4 0 2000\n.end\n",
     {{1, "a"}, {2, "m_x1"}, {3, "b"}, {4, "m_x2"}}},
    // A default that names another parameter takes the value the instance
    // gives it, as ngspice reads it: X1 has r = 5k and r2 = 10k.
    {"defaults_take_the_values_given",
     "T\n.subckt div a b params: r=1k r2={2*r}\nR1 a b {r}\nR2 b 0 {r2}\n.ends\nX1 in out div "
     "r=5k\nX2 in out2 div\n.end\n",
     "T\nR1_X1 1 2 5000\nR2_X1 2 0 10000\nR1_X2 1 3 1000\nR2_X2 3 0 2000\n.end\n",
     {{1, "in"}, {2, "out"}, {3, "out2"}}},
    {"include_name_in_quotes_with_a_blank",
     "T\n.include \"parts/my load.inc\"\nV1 in 0 AC 1\n.end\n",
     "T\nRL 1 0 1k\nV1 2 0 AC 1\n.end\n",
     {{1, "out"}, {2, "in"}}},
    {"include_relative_to_the_netlist",
     "T\n.include parts/load.inc\nV1 in 0 AC 1\n.end\n",
     "T\nRL_X9 1 0 1k\nV1 2 0 AC 1\n.end\n",
     {{1, "out"}, {2, "in"}}},
};

void PrintTo(const Rewrite& r, std::ostream* os) { *os << r.name; }

class SpiceDeckRewrite : public testing::TestWithParam<Rewrite> {};

TEST_P(SpiceDeckRewrite, ElementLinesAndNames) {
    const Rewrite& r = GetParam();
    Files files;
    files.files["net/parts/load.inc"] =
        "* a load in a subcircuit\nX9 out amp\n.subckt amp o\nRL o 0\n+ 1k\n.ends\n";
    files.files["net/parts/my load.inc"] = "RL out 0 1k\n";
    const Deck d = deck(r.netlist, files, "net");
    EXPECT_EQ(d.text, r.expected);
    ASSERT_EQ(d.names.size(), r.names.size());
    for (size_t i = 0; i < r.names.size(); ++i) {
        EXPECT_EQ(d.names[i].number, r.names[i].number);
        EXPECT_EQ(d.names[i].name, r.names[i].name);
    }
}

INSTANTIATE_TEST_SUITE_P(Decks, SpiceDeckRewrite, testing::ValuesIn(rewrites),
                         [](const testing::TestParamInfo<Rewrite>& info) {
                             return std::string(info.param.name);
                         });

TEST(SpiceDeck, RefusedLinesNameTheLineAndShowIt) {
    Files files;
    files.files["bad.inc"] = "R1 a b 1k\nX7 a b nothing\n";
    const std::pair<const char*, const char*> cases[] = {
        {"T\nR1 a 0 1k\nX1 a b opamp\n.end\n",
         "\n\nUndefined subcircuit: opamp (VUV1 : deck)\nLine 3: X1 a b opamp\n"},
        {"T\n.subckt amp a b c\nR1 a b 1k\n.ends\nX1 in out amp\n.end\n",
         "\n\nWrong number of nodes for subcircuit amp: 2 given, 3 defined (VUV1 : deck)\n"
         "Line 5: X1 in out amp\n"},
        {"T\nR1 1 0 1k\nX1\n.end\n", "\n\nUnknown X line: X1 (VUV1 : deck)\nLine 3: X1\n"},
        {"T\nR1 1 0 1k\nXNAND 1 2 3\n.end\n",
         "\n\nUndefined subcircuit: 3 (VUV1 : deck)\nLine 3: XNAND 1 2 3\n"},
        {"T\n.subckt amp a b\nR1 a b 1k\n.end\n",
         "\n\nMissing .ENDS for subcircuit: amp (VUV1 : deck)\nLine 2: .subckt amp a b\n"},
        {"T\n.subckt amp a b\nR1 a b 1k\n.ends\nX1 in amp amp\n.end\n",
         "\n\nName used as node and subcircuit: amp (VUV1 : deck)\nLine 5: X1 in amp amp\n"},
        {"T\n.subckt amp a b\nR1 a b 1k\n.ends\nR2 amp 0 1k\n.end\n",
         "\n\nName used as node and subcircuit: amp (VUV1 : deck)\nLine 5: R2 amp 0 1k\n"},
        {"T\n.subckt amp a b\n.ends\n.subckt AMP a b\n.ends\n.end\n",
         "\n\nSubcircuit defined twice: AMP (VUV1 : deck)\nLine 4: .subckt AMP a b\n"},
        {"T\n.subckt loop a b\nX1 a b loop\n.ends\nX1 1 0 loop\n.end\n",
         "\n\nSubcircuits nested too deeply: loop (VUV1 : deck)\nLine 3: X1 a b loop\n"},
        // A name of the deck that is also a node's name inside an instance
        // would join the two nodes.
        {"T\n.subckt st a b\nR1 a mid 1k\nR2 mid b 1k\n.ends\nX1 in out st\nR4 mid_x1 0 1k\n.end\n",
         "\n\nNode name mid_x1 stands for a node of instance X1 and one of the deck: rename one of "
         "them (VUV1 : deck)\nLine 7: R4 mid_x1 0 1k\n"},
        {"T\n.subckt st a b\nR1 a 1 1k\nR2 1 b 1k\n.ends\nR4 1_x1 0 1k\nX1 in out st\n.end\n",
         "\n\nNode name 1_x1 stands for a node of the deck and one of instance X1: rename one of "
         "them (VUV1 : deck)\nLine 3: R1 a 1 1k\n"},
        {"T\n.subckt st a b\nR1 a mid 1k\nR2 mid b 1k\n.ends\nX1 in out st\nX1 out 0 st\n.end\n",
         "\n\nNode name mid_x1 stands for a node of two instances named X1: rename one of them "
         "(VUV1 : deck)\nLine 3: R1 a mid 1k\n"},
        // POLY and VALUE sources are not linear gains.
        {"T\nE1 out 0 POLY(1) in 0 0 2\n.end\n",
         "\n\nE1 is a POLY or VALUE source, which is not read: write it as E1 n+ n- nc+ nc- gain "
         "(VUV1 : deck)\nLine 2: E1 out 0 POLY(1) in 0 0 2\n"},
        {"T\nG1 out 0 value = {2*V(in)}\n.end\n",
         "\n\nG1 is a POLY or VALUE source, which is not read: write it as G1 n+ n- nc+ nc- gain "
         "(VUV1 : deck)\nLine 2: G1 out 0 value = {2*V(in)}\n"},
        {"T\n.subckt s a\nF1 a 0 poly (2) V1 V2 0 1 1\n.ends\nX1 n s\n.end\n",
         "\n\nF1 is a POLY or VALUE source, which is not read: write it as F1 n+ n- Vsense gain "
         "(VUV1 : deck)\nLine 3: F1 a 0 poly (2) V1 V2 0 1 1\n"},
        {"T\n.include missing.inc\n.end\n",
         "\n\nCan not open file: missing.inc (VUV1 : deck)\nLine 2: .include missing.inc\n"},
        {"T\n.include bad.inc\n.end\n",
         "\n\nUndefined subcircuit: nothing (VUV1 : deck)\nLine 2 of bad.inc: X7 a b nothing\n"},
        {"T\n.param R=1k\nR1 1 0 {R*Q}\n.end\n",
         "\n\nCannot evaluate: R*Q (VUV1 : deck)\nLine 3: R1 1 0 {R*Q}\n"},
        {"T\n.param R\n.end\n", "\n\nMalformed parameter: R (VUV1 : deck)\nLine 2: .param R\n"},
        {"T\nR1 1 0 {1k\n.end\n", "\n\nMissing } in value (VUV1 : deck)\nLine 2: R1 1 0 {1k\n"},
    };
    for (const auto& [netlist, message] : cases)
        EXPECT_EQ(refusal(netlist, files), message) << netlist;
}

// Instances multiply: 20 * 20 * 20 instances of two resistors are refused
// before they are written out, 20 * 20 of them are not.
TEST(SpiceDeck, ExpansionIsBounded) {
    auto nest = [](int levels) {
        std::string deck = "T\nX1 1 0 s0\n";
        for (int level = 0; level < levels; ++level) {
            deck += ".subckt s" + std::to_string(level) + " p q\n";
            for (int i = 1; i <= 20; ++i)
                deck += "X" + std::to_string(i) + " p q s" + std::to_string(level + 1) + "\n";
            deck += ".ends\n";
        }
        return deck + ".subckt s" + std::to_string(levels) +
               " p q\nR1 p q 1\nR2 p q 1\n.ends\n.end\n";
    };
    EXPECT_EQ(refusal(nest(2)), "(accepted)");
    EXPECT_EQ(refusal(nest(3)).rfind(
                  "\n\nSubcircuits expand to more than 10000 elements (VUV1 : deck)\nLine ", 0),
              0u);
}
