// The element table against the stamps: each entry's symbols are the ones
// its stamp routine writes, and its counts bound what the routine adds.
#include <gtest/gtest.h>

#include <set>

#include "vuv1/elements.h"
#include "vuv1/mtx_solve.h"

using namespace tarvel::vuv1;

namespace {

// The symbols of every entry written, without signs; 1 and 0 are numbers.
std::set<std::string> written_symbols(const Vuv1& run) {
    // Every term of a stored entry carries a leading sign, and split steps past it before reading
    // the name, so "+G1-sC2" yields G1 and sC2; the bare numbers 0 and 1 are coefficients, not
    // symbols.
    std::set<std::string> out;
    auto split = [&](const std::string& e) {
        size_t i = 0;
        while (i < e.size()) {
            size_t start = ++i;
            while (i < e.size() && e[i] != '+' && e[i] != '-') ++i;
            std::string term = e.substr(start, i - start);
            if (term != "0" && term != "1") out.insert(term);
        }
    };
    // Each stored matrix entry is walked column by column, then each source entry, so a symbol
    // counts wherever the stamp put it.
    for (const auto& [c, col] : run.cols)
        for (const auto& [r, e] : col) split(e);
    for (const auto& [i, e] : run.sources) split(e);
    return out;
}

// The netlist must begin with a title line, which read_rest_of_line consumes, so that next_line
// meets the element line; the line is returned even when the expected step fails, and the caller's
// kind check then stops the test.
Line first_line(Vuv1& run, const std::string& netlist) {
    load_netlist(run, netlist);
    read_rest_of_line(run);
    Line line;
    EXPECT_EQ(next_line(run, line), Step::element);
    return line;
}

}  // namespace

// Each netlist holds a single element, so every symbol written and every index or nullor record
// added after stamping comes from that element's routine.
TEST(Vuv1ElementTable, SymbolsAndCountsMatchTheStamps) {
    struct Case {
        const char* line;
        Kind kind;
        std::set<std::string> symbols;
    } cases[] = {
        {"R1 1 0 1k", Kind::resistor, {"G1"}},
        {"-RX 1 2", Kind::resistor, {"GX"}},
        {"C1 1 0", Kind::capacitor, {"sC1"}},
        {"C@1 1 2", Kind::capacitor, {}},
        {"L1 1 2", Kind::inductor, {"sL1"}},
        {"D1 1 2", Kind::diode, {}},
        {"DL1 1 0", Kind::diode, {"GD1"}},
        {"DH1 1 2", Kind::diode, {"GD1", "sCD1"}},
        {"I1 0 1 ac", Kind::current_source, {}},
        {"I1/R2 0 1 ac", Kind::current_source, {"G2"}},
        {"I1*SC2 1 0 ac", Kind::current_source, {"sC2"}},
        {"V1 1 0 ac", Kind::voltage_source, {}},
        {"V1 1 2", Kind::voltage_source, {}},
        {"VSC1 1 2", Kind::vsc, {}},
        {"XNN1 1 0 2 0", Kind::nullor, {}},
        {"XOA1 1 2 3", Kind::opamp, {}},
        {"XNOA1 1 2 3", Kind::opamp, {"k1"}},
        {"XOTA1 1 2 3", Kind::ota, {"gm1"}},
        {"XFMR1 1 0 2 0", Kind::transformer, {"N1"}},
        {"Q1 3 2 1", Kind::bipolar, {"gm1", "GPI1"}},
        {"QL1 3 2 1", Kind::bipolar, {"gm1", "GPI1", "GO1"}},
        {"QH1 3 2 1", Kind::bipolar, {"gm1", "GPI1", "sCPI1", "sCMU1", "GO1"}},
        {"QB1 3 2 1", Kind::bipolar, {"GPI1", "b1"}},
        {"M1 3 2 1 1", Kind::mos, {"GM1"}},
        {"MN1 3 2 1 0", Kind::mos, {"GMN1", "GMBN1"}},
        {"ML1 3 2 1 1", Kind::mos, {"GM1", "GDS1"}},
        {"MH1 3 2 1 4",
         Kind::mos,
         {"GM1", "GMB1", "sCBS1", "GDS1", "sCGD1", "sCGS1", "sCBD1", "sCGB1"}},
        {"J1 3 2 1", Kind::fet, {"gm1"}},
        {"BL1 3 2 1", Kind::fet, {"gm1", "GDS1"}},
        {"JH1 3 2 1", Kind::fet, {"gm1", "sCGD1", "sCGS1", "GDS1"}},
        {"E1 1 0 2 0", Kind::vcvs, {"a1"}},
        {"EK1 1 0 2 0", Kind::vcvs, {"K1"}},
        {"G1 1 0 2 0", Kind::vccs, {"gm1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string netlist = std::string("T\n") + c.line + "\n.END\n";
        // Probe only reads the line; the stamped run below starts from fresh state on the same
        // text.
        Vuv1 probe;
        const Line line = first_line(probe, netlist);
        // ASSERT returns from the whole test body, so a line the table cannot classify skips the
        // remaining cases.
        ASSERT_NE(line.kind, nullptr);
        EXPECT_EQ(line.kind->kind, c.kind);
        std::set<std::string> listed;
        // The table lists each symbol with one leading character that is dropped here before
        // comparing with the bare names written.
        for (const std::string& s : line.kind->symbols(line)) listed.insert(s.substr(1));
        EXPECT_EQ(listed, c.symbols);

        const Vuv1 run = vuv1_test::stamped(netlist);
        EXPECT_EQ(written_symbols(run), c.symbols);
        const Adds adds = line.kind->adds(line);
        // The counts are upper bounds: an inductor, per the ladder test, adds two internal indices
        // and one nullor record, so adds for "L1 1 2" must allow last_index - max_node of 2 and at
        // least one record.
        EXPECT_LE(static_cast<Index>(run.nullors.size()), adds.records);
        EXPECT_LE(run.last_index - run.max_node, adds.indices);
    }
}

TEST(Vuv1ElementTable, ControlledByCurrentCountsAndSymbols) {
    // F and H name their VSC after the nodes; the VSC turns into the
    // sensing realisation, so the counts are those of the source itself.
    const std::pair<const char*, std::set<std::string>> cases[] = {
        {"F1 2 0 VSC1", {"b1"}},
        {"H1 2 0 VSC1", {"RM1"}},
    };
    for (const auto& [line_text, symbols] : cases) {
        SCOPED_TRACE(line_text);
        // VSC1 comes before the controlled source so that its name is known when the F or H line
        // asks for it.
        const std::string netlist = std::string("T\nVSC1 1 0\n") + line_text + "\n.END\n";
        const Vuv1 run = vuv1_test::stamped(netlist);
        EXPECT_EQ(written_symbols(run), symbols);
        Vuv1 probe;
        load_netlist(probe, netlist);
        read_rest_of_line(probe);
        Line line;
        // The first element read is the VSC line itself; the second is the F or H whose adds are
        // checked.
        ASSERT_EQ(next_line(probe, line), Step::element);  // the VSC
        ASSERT_EQ(next_line(probe, line), Step::element);
        EXPECT_EQ(line.control, "VSC1");
        const Adds adds = line.kind->adds(line);
        // The VSC line adds no index; the source's realisation adds its own.
        EXPECT_EQ(run.last_index - run.max_node, adds.indices);
        // One record beyond the source's own count is allowed.
        EXPECT_LE(static_cast<Index>(run.nullors.size()), adds.records + 1);
    }
}
