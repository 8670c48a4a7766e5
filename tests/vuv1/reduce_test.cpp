// The nullor reductions and the Kirchhoff check.
#include <gtest/gtest.h>

#include "common/fatal.h"
#include "vuv1/mtx_solve.h"

using namespace vuv1_test;
using namespace tarvel::vuv1;

TEST(Vuv1Reduce, ChainedNullatorsMergeIntoTheLowestColumn) {
    // Rk from k to ground gives +Gk at (k, k). Nullators (2, 5) then (5, 7):
    // the first adds column 5 into 2 and renames 5 to 2 in the second,
    // which then adds column 7 into 2.
    Vuv1 run = stamped(
        "T\nR1 1 0\nR2 2 0\nR3 3 0\nR4 4 0\nR5 5 0\nR6 6 0\nR7 7 0\n"
        "XNN1 5 2 0 0\nXNN2 5 7 0 0\n.END\n");
    nullator(run);
    EXPECT_EQ(run.nullors[0], (NullorRecord{2, 5, 0, 0}));  // swapped to (smaller, larger)
    EXPECT_EQ(run.nullors[1], (NullorRecord{2, 7, 0, 0}));
    EXPECT_EQ(entry_at(run, 2, 2), "+G2");
    EXPECT_EQ(entry_at(run, 5, 2), "+G5");
    EXPECT_EQ(entry_at(run, 7, 2), "+G7");
    for (Index r = 1; r <= 7; ++r) {
        EXPECT_EQ(entry_at(run, r, 5), "");
        EXPECT_EQ(entry_at(run, r, 7), "");
    }
    EXPECT_EQ(variable_at(run, 2), "+V2 ");
    EXPECT_EQ(variable_at(run, 5), "");
    EXPECT_EQ(variable_at(run, 7), "");
    // Norators to ground (0, 0) are degenerate: two of them, no nullator.
    norator(run);
    EXPECT_EQ(run.degenerate_norators, 2);
    EXPECT_EQ(run.degenerate_nullators, 0);
}

TEST(Vuv1Reduce, NoratorsMergeRowsAndSources) {
    // V1 1 2 ac: record (1, 3, 1, 2); source 3 = +1, source 2 = -1, unit
    // conductance between 3 and 2. The nullator adds column 3 into 1, so
    // (2, 1) = -1 and (3, 1) = +1; the norator adds row 2 and source 2 into
    // row 1 and source 1.
    Vuv1 run = stamped("T\nV1 1 2 ac\nR1 1 0\nR2 2 0\n.END\n");
    nullator(run);
    norator(run);
    EXPECT_EQ(source_at(run, 1), "-1");  // +0 + (-1)
    EXPECT_EQ(source_at(run, 2), "");
    EXPECT_EQ(source_at(run, 3), "+1");
    EXPECT_EQ(entry_at(run, 1, 1), "+G1-1");
    EXPECT_EQ(entry_at(run, 1, 2), "+1+G2");
    EXPECT_EQ(entry_at(run, 3, 1), "+1");
    for (Index c = 1; c <= 3; ++c) EXPECT_EQ(entry_at(run, 2, c), "");
}

TEST(Vuv1Reduce, SkippedNodesAndVirtualGround) {
    // Nodes 1, 2 and 5: the records (3, 0, 3, 0) and (4, 0, 4, 0) of the
    // skipped numbers empty rows and columns 3 and 4. They stand for
    // themselves (skipped()) instead of being stored.
    Vuv1 run = stamped("T\nR1 1 2\nR2 2 5\nR3 5 0\n.END\n");
    EXPECT_TRUE(run.nullors.empty());
    for (Index i : {1, 2, 3, 4, 5}) EXPECT_EQ(skipped(run, i), i == 3 || i == 4) << i;
    nullator(run);
    norator(run);
    for (Index i : {3, 4}) {
        EXPECT_EQ(variable_at(run, i), "");
        EXPECT_EQ(source_at(run, i), "");
    }
    EXPECT_EQ(variable_at(run, 5), "+V5 ");

    // XOA 0 2 3: column 2 (virtual ground) and row 3 (free output balance).
    Vuv1 amp = stamped("T\nV1 1 0 ac 1\nR1 1 2\nR2 2 3\nXOA1 0 2 3\n.END\n");
    nullator(amp);
    norator(amp);
    EXPECT_EQ(variable_at(amp, 2), "");
    EXPECT_EQ(source_at(amp, 3), "");
    EXPECT_EQ(variable_at(amp, 3), "+V3 ");
    EXPECT_EQ(source_at(amp, 2), "+0");
}

TEST(Vuv1Reduce, DegenerateCounts) {
    // Two ac sources in parallel: the second's nullator merges column 4
    // into 1, but its norator (1, 0) became (0, 0): 0 against 1.
    Vuv1 par = stamped("T\nV1 1 0 ac 1\nV2 1 0 ac 1\nR1 1 0 1\n.END\n");
    nullator(par);
    norator(par);
    EXPECT_EQ(par.degenerate_nullators, 0);
    EXPECT_EQ(par.degenerate_norators, 1);
    EXPECT_THROW(kirchhoff_check(par), tarvel::Fatal);

    // A C@ across nodes a diode short already joins: both its pairs become
    // (1, 1); the counts stay equal and the file is written.
    Vuv1 run;
    std::string text =
        matrix_of("T\nV1 1 0 ac 1\nR1 1 2 1\nD1 2 3\nC@1 3 2\nR2 3 0 1\n.END\n", &run);
    EXPECT_EQ(run.degenerate_nullators, 1);
    EXPECT_EQ(run.degenerate_norators, 1);
    auto x = solve(parse_matrix_file(text), {});
    EXPECT_NEAR(std::abs(x["V2"] - 0.5), 0, 1e-12);
}
