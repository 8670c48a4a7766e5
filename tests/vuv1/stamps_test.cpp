// One-element netlists and the entries and nullor records each leaves after
// the second pass (before the reductions).
#include <gtest/gtest.h>

#include "vuv1/mtx_solve.h"

using namespace vuv1_test;
using tarvel::vuv1::Index;
using tarvel::vuv1::NullorRecord;
using tarvel::vuv1::Vuv1;

namespace {

// One expected matrix entry: row r, column c and the entry string as stored, such as "+G1".
struct Cell {
    Index r, c;
    const char* entry;
};

// One netlist and everything it must leave after the second pass. last_index is the highest index
// in use, internal nodes included: "R1 3 0" with "V1 1 0 ac 1" reaches 4, because the source adds
// index 4.
struct StampCase {
    const char* netlist;        // element lines; title and .END added
    std::vector<Cell> cells;    // non-zero entries, all of them
    std::vector<Cell> sources;  // non-zero source entries (c unused)
    std::vector<NullorRecord> records;
    Index last_index;
};

// Lists every entry other than "+0" as (r,c)=entry, column by column, for failure messages.
std::string show(const Vuv1& run) {
    std::string out;
    for (const auto& [c, col] : run.cols)
        for (const auto& [r, e] : col)
            if (e != "+0")
                out += "(" + std::to_string(r) + "," + std::to_string(c) + ")=" + e + " ";
    return out;
}

// The stored records, then the (n, 0, n, 0) that each skipped number stands for.
std::vector<NullorRecord> records_of(const Vuv1& run) {
    // Starts from the stored nullor records, then appends (n, 0, n, 0) for each number from 1 up
    // to, but not including, max_node that skipped reports. For "R2 3 0", nodes 1 and 2 are unused
    // and give {1,0,1,0} and {2,0,2,0}.
    std::vector<NullorRecord> all = run.nullors;
    for (Index n = 1; n < run.max_node; ++n)
        if (tarvel::vuv1::skipped(run, n)) all.push_back({n, 0, n, 0});
    return all;
}

}  // namespace

// Each element's stamp is checked exactly: index count, record list, the number and value of every
// nonzero entry, and the source vector.
TEST(Vuv1Stamps, OneElementTable) {
    // Ground has no row or column, so "C1 0 1" leaves only (1,1). A negative name such as "-R3"
    // flips every sign, and two elements on one cell merge into one string, "+G1+G2". Records are
    // compared in order, stored ones first.
    const StampCase cases[] = {
        // Admittances.
        {"R1 1 2\n", {{1, 1, "+G1"}, {2, 2, "+G1"}, {1, 2, "-G1"}, {2, 1, "-G1"}}, {}, {}, 2},
        {"R2 3 0\n", {{3, 3, "+G2"}}, {}, {{1, 0, 1, 0}, {2, 0, 2, 0}}, 3},
        {"R1 1 0\nR2 1 0\n", {{1, 1, "+G1+G2"}}, {}, {}, 1},
        {"-R3 1 2 10k\n", {{1, 1, "-G3"}, {2, 2, "-G3"}, {1, 2, "+G3"}, {2, 1, "+G3"}}, {}, {}, 2},
        {"C1 0 1 1p\n", {{1, 1, "+sC1"}}, {}, {}, 1},
        {"C@1 1 2\n", {}, {}, {{1, 2, 1, 2}}, 2},
        {"D1 1 2\n", {}, {}, {{1, 2, 1, 2}}, 2},
        {"DL1 1 0\n", {{1, 1, "+GD1"}}, {}, {}, 1},
        {"DH1 1 2\n",
         {{1, 1, "+GD1+sCD1"}, {2, 2, "+GD1+sCD1"}, {1, 2, "-GD1-sCD1"}, {2, 1, "-GD1-sCD1"}},
         {},
         {},
         2},
        // Gyrator: sL1 between 2 and 3, -1 between 1 and 2, +1 between
        // ground and 3; record (1, 3, 0, 2).
        {"L1 1 0\n",
         {{2, 2, "+sL1-1"},
          {3, 3, "+sL1+1"},
          {2, 3, "-sL1"},
          {3, 2, "-sL1"},
          {1, 1, "-1"},
          {1, 2, "+1"},
          {2, 1, "+1"}},
         {},
         {{1, 3, 0, 2}},
         3},
        // Sources.
        {"I1 0 1 ac 1\n", {}, {{1, 0, "+1"}}, {}, 1},
        {"I1/R5 1 0 ac\n", {}, {{1, 0, "-G5"}}, {}, 1},
        {"I2*SC2 2 1 AC\n", {}, {{1, 0, "+sC2"}, {2, 0, "-sC2"}}, {}, 2},
        {"-I3 1 0 ac\n", {}, {{1, 0, "-1"}}, {}, 1},  // the sign is not used
        {"R1 1 0\nI1 0 2 dc 1\n", {{1, 1, "+G1"}}, {}, {}, 1},
        {"R1 3 0\nV1 1 0 ac 1\n",
         {{3, 3, "+G1"}, {4, 4, "+1"}},
         {{4, 0, "+1"}},
         {{1, 4, 1, 0}, {2, 0, 2, 0}},
         4},
        {"V1 1 2 ac\n",
         {{3, 3, "+1"}, {2, 2, "+1"}, {2, 3, "-1"}, {3, 2, "-1"}},
         {{3, 0, "+1"}, {2, 0, "-1"}},
         {{1, 3, 1, 2}},
         3},
        {"V2 3 0 dc 5\n", {}, {}, {{3, 0, 3, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}}, 3},
        // Nullor-built elements.
        {"XNN1 1 2 3 4\n", {}, {}, {{1, 2, 3, 4}}, 4},
        {"XOA1 0 2 3\n", {}, {}, {{0, 2, 3, 0}, {1, 0, 1, 0}}, 3},
        {"XNOA1 1 2 3\n",
         {{6, 6, "+k1"}, {4, 4, "+1"}, {5, 5, "+1"}, {4, 5, "-1"}, {5, 4, "-1"}},
         {},
         {{2, 4, 6, 4}, {1, 5, 5, 0}, {3, 6, 3, 0}},
         6},
        {"E1 2 0 1 0\n",
         {{5, 5, "+1"}, {3, 3, "+a1"}, {4, 4, "+a1"}, {3, 4, "-a1"}, {4, 3, "-a1"}},
         {},
         {{0, 3, 5, 3}, {1, 4, 4, 0}, {2, 5, 2, 0}},
         5},
        {"EK2 2 0 1 0\n",
         {{5, 5, "+K2"}, {3, 3, "+1"}, {4, 4, "+1"}, {3, 4, "-1"}, {4, 3, "-1"}},
         {},
         {{0, 3, 5, 3}, {1, 4, 4, 0}, {2, 5, 2, 0}},
         5},
        {"G1 2 0 1 0\n",
         {{3, 3, "+gm1"}, {4, 4, "+gm1"}, {3, 4, "-gm1"}, {4, 3, "-gm1"}},
         {},
         {{1, 3, 2, 3}, {0, 4, 0, 4}},
         4},
        {"XOTA1 1 2 3\n",
         {{4, 4, "+gm1"}, {5, 5, "+gm1"}, {4, 5, "-gm1"}, {5, 4, "-gm1"}},
         {},
         {{1, 4, 0, 4}, {2, 5, 3, 5}},
         5},
        {"VSC1 3 0\nF1 2 0 VSC1\n",
         {{4, 6, "-1"}, {6, 4, "-1"}, {4, 4, "+1"}, {6, 6, "+1"}, {5, 5, "+b1"}},
         {},
         {{3, 0, 3, 4}, {4, 5, 2, 5}, {0, 6, 0, 6}, {1, 0, 1, 0}},
         6},
        {"VSC1 3 0\nH1 2 0 VSC1\n",
         {{6, 6, "+1+RM1"},
          {5, 5, "+1"},
          {6, 5, "-1"},
          {5, 6, "-1"},
          {4, 4, "-1"},
          {7, 7, "-1+RM1"},
          {4, 7, "+1"},
          {7, 4, "+1"},
          {6, 7, "-RM1"},
          {7, 6, "-RM1"}},
         {},
         {{3, 0, 3, 4}, {0, 5, 7, 5}, {4, 6, 5, 0}, {2, 4, 2, 0}, {1, 0, 1, 0}},
         7},
        // An unsensed VSC is a short (one record).
        {"VSC1 1 2\n", {}, {}, {{1, 2, 1, 2}}, 2},
        // Device models.
        {"QL1 3 2 0\n",
         {{4, 4, "+gm1"},
          {5, 5, "+gm1"},
          {4, 5, "-gm1"},
          {5, 4, "-gm1"},
          {2, 2, "+GPI1"},
          {3, 3, "+GO1"}},
         {},
         {{2, 4, 3, 4}, {0, 5, 0, 5}, {1, 0, 1, 0}},
         5},
        {"QB1 3 2 0\n",
         {{4, 4, "+GPI1"},
          {2, 2, "+GPI1"},
          {4, 2, "-GPI1"},
          {2, 4, "-GPI1"},
          {5, 5, "+1"},
          {7, 7, "+1"},
          {5, 7, "-1"},
          {7, 5, "-1"},
          {6, 6, "+b1"}},
         {},
         {{4, 0, 4, 5}, {5, 6, 3, 6}, {0, 7, 0, 7}, {1, 0, 1, 0}},
         7},
        {"Q7 3 2 0\n",
         {{4, 4, "+gm7"}, {5, 5, "+gm7"}, {4, 5, "-gm7"}, {5, 4, "-gm7"}, {2, 2, "+GPI7"}},
         {},
         {{2, 4, 3, 4}, {0, 5, 0, 5}, {1, 0, 1, 0}},
         5},
        // MH1 with source and bulk both ground: no GMB1, no sCBS1.
        {"MH1 3 2 0 0\n",
         {{4, 4, "+GM1"},
          {5, 5, "+GM1"},
          {4, 5, "-GM1"},
          {5, 4, "-GM1"},
          {3, 3, "+GDS1+sCGD1+sCBD1"},
          {2, 2, "+sCGD1+sCGS1+sCGB1"},
          {2, 3, "-sCGD1"},
          {3, 2, "-sCGD1"}},
         {},
         {{2, 4, 3, 4}, {0, 5, 0, 5}, {1, 0, 1, 0}},
         5},
        {"ML4 3 2 1 5\n",
         {{6, 6, "+GM4"},
          {7, 7, "+GM4"},
          {6, 7, "-GM4"},
          {7, 6, "-GM4"},
          {8, 8, "+GMB4"},
          {9, 9, "+GMB4"},
          {8, 9, "-GMB4"},
          {9, 8, "-GMB4"},
          {3, 3, "+GDS4"},
          {1, 1, "+GDS4"},
          {3, 1, "-GDS4"},
          {1, 3, "-GDS4"}},
         {},
         {{2, 6, 3, 6}, {1, 7, 1, 7}, {5, 8, 3, 8}, {1, 9, 1, 9}, {4, 0, 4, 0}},
         9},
        {"J2 3 2 0\n",
         {{4, 4, "+gm2"}, {5, 5, "+gm2"}, {4, 5, "-gm2"}, {5, 4, "-gm2"}},
         {},
         {{2, 4, 3, 4}, {0, 5, 0, 5}, {1, 0, 1, 0}},
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.netlist);
        // stamped stops after the second pass, so each entry appears before any reduction merges
        // rows.
        Vuv1 run = stamped(std::string("T\n") + c.netlist + ".END\n");
        EXPECT_EQ(run.last_index, c.last_index);
        // Vector equality: the records' count, order and every field must match, the skipped-node
        // records at the end included.
        EXPECT_EQ(records_of(run), c.records);
        // Counting every nonzero entry catches stray entries that the per-cell checks below would
        // never look at.
        size_t nonzero = 0;
        for (const auto& [col, entries] : run.cols)
            for (const auto& [r, e] : entries) nonzero += e != "+0";
        EXPECT_EQ(nonzero, c.cells.size()) << show(run);
        for (const auto& cell : c.cells)
            EXPECT_EQ(tarvel::vuv1::entry_at(run, cell.r, cell.c), cell.entry)
                << "(" << cell.r << "," << cell.c << ") " << show(run);
        // Sources are checked the same way: a count of non-"+0" entries, then each expected one by
        // row.
        size_t sources = 0;
        for (const auto& [i, e] : run.sources) sources += e != "+0";
        EXPECT_EQ(sources, c.sources.size());
        for (const auto& s : c.sources)
            EXPECT_EQ(tarvel::vuv1::source_at(run, s.r), s.entry) << "source " << s.r;
    }
}

// Pairs of netlists that must stamp identically, and the extra entries one model gains when its
// source is off ground.
TEST(Vuv1Stamps, ModelsThatShouldAgree) {
    // JH and BH of the same suffix stamp the same entries.
    Vuv1 jh = stamped("T\nJH2 3 2 0\n.END\n");
    Vuv1 bh = stamped("T\nBH2 3 2 0\n.END\n");
    // Whole column maps are compared, so every entry of both models must agree, zero entries
    // included.
    EXPECT_EQ(jh.cols, bh.cols);
    EXPECT_EQ(jh.nullors, bh.nullors);
    // Lower-case lines are the same element.
    EXPECT_EQ(stamped("T\nc1 1 0 1p\n.end\n").cols, stamped("T\nC1 1 0 1P\n.END\n").cols);
    // MH with source above bulk: GMB1 and sCBS1 appear, sCBS1 between
    // bulk 0 and source 1, so at (1, 1) only.
    Vuv1 mh = stamped("T\nMH1 3 2 1 0\n.END\n");
    // The string is compared as stored, so the order in which the terms were added matters too.
    EXPECT_EQ(tarvel::vuv1::entry_at(mh, 1, 1), "+sCBS1+GDS1+sCGS1");
    EXPECT_EQ(tarvel::vuv1::entry_at(mh, 6, 6), "+GMB1");
    // Four stored records, against two for "MH1 3 2 0 0", whose third record in the table comes
    // from the skipped node 1; the source above bulk adds the other two.
    EXPECT_EQ(mh.nullors.size(), 4u);
}

// add joins terms without cancelling them: "+G1" plus "-G1" stays "+G1-G1". "+0" and "-0" count as
// zero on either side, and an empty string is an identity. add_negated flips every sign of its
// second argument before joining.
TEST(Vuv1Stamps, EntryArithmetic) {
    using tarvel::vuv1::add;
    using tarvel::vuv1::add_negated;
    EXPECT_EQ(add("+0", "-G1"), "-G1");
    EXPECT_EQ(add("-0", "+0"), "+0");
    EXPECT_EQ(add("+G1", "-0"), "+G1");
    EXPECT_EQ(add("+G1", "-G1"), "+G1-G1");
    EXPECT_EQ(add("", "+G1"), "+G1");
    EXPECT_EQ(add("", ""), "");
    EXPECT_EQ(add_negated("+0", "+G1-sC2"), "-G1+sC2");
    EXPECT_EQ(add_negated("+G1", "-0"), "+G1");
    EXPECT_EQ(add_negated("-0", "+0"), "+0");
    // No length limit on an entry: 2000 terms merge without complaint.
    std::string big;
    // The first step starts from "+0" because big is empty. After 2000 terms the entry is well
    // past 1024 characters, and the first terms stay in order at the front.
    for (int i = 0; i < 2000; ++i) big = add(big.empty() ? "+0" : big, "+G" + std::to_string(i));
    EXPECT_EQ(big.substr(0, 6), "+G0+G1");
    EXPECT_GT(big.size(), 1024u);
}
