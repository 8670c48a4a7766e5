#include <gtest/gtest.h>

#include "rad2/approx.h"
#include "support/scripted_console.h"

using tarvel::AlgebraContext;
using tarvel::ValueTable;
using tarvel::rad2::approximate;
using tarvel::rad2::prune_group;
using tarvel_test::ScriptedConsole;

namespace {
const AlgebraContext ctx{tarvel::Stage::rad2, false};
// GM*GO = 4e-5, GO*GPI = 1e-6, GPI*GX = 5e-6
ValueTable example_values() { return {{"GM", 0.04}, {"GO", 1e-3}, {"GPI", 1e-3}, {"GX", 5e-3}}; }
}  // namespace

TEST(Approximate, DropsTermsBelowTheLimitOfTheirPower) {
    ValueTable table = example_values();
    ScriptedConsole console("");
    // Limit 0.1 * 4e-5 = 4e-6: GO*GPI (1e-6) goes, GPI*GX (5e-6) stays.
    EXPECT_EQ(approximate(ctx, "+GM*GO+GO*GPI+GPI*GX", 0.1, table), "+GPI*GX+GM*GO");
    // Below 1e-6 / 4e-5 every term stays.
    EXPECT_EQ(approximate(ctx, "+GM*GO+GO*GPI+GPI*GX", 0.02, table), "+GPI*GX+GO*GPI+GM*GO");
    // Above 5e-6 / 4e-5 only the largest stays.
    EXPECT_EQ(approximate(ctx, "+GM*GO+GO*GPI+GPI*GX", 0.2, table), "+GM*GO");
}

TEST(Approximate, JudgesEachPowerOfSApart) {
    ValueTable table = example_values();
    table.push_back({"sC1", 1e-12});
    ScriptedConsole console("");
    // The tiny s term is the largest (and only) term of its power.
    EXPECT_EQ(approximate(ctx, "+sC1*GO+GM*GO+GO*GPI", 0.1, table), "+sC1*GO+GM*GO");
}

TEST(Approximate, EqualValuesStayTogether) {
    ValueTable table{{"GA", 1e-3}, {"GB", 1e-3}, {"GC", 1.0}};
    ScriptedConsole console("");
    for (double t : {0.01, 0.5, 0.999}) {
        std::string group = "+GA-GB";
        prune_group(ctx, group, t, table);
        EXPECT_EQ(group, "+GA-GB") << t;
    }
    // Opposite terms of equal size cannot be split up by the threshold.
    EXPECT_EQ(approximate(ctx, "+GC+GA-GA", 0.5, table), "+GC");
    EXPECT_EQ(approximate(ctx, "+GC+GA-GA", 1e-4, table), "+GC+GA-GA");
}

TEST(Approximate, GainBandwidthTermsAreJudgedApart) {
    ValueTable table = example_values();
    ScriptedConsole console("");
    // Alone in their groups, both stay whatever their values.
    EXPECT_EQ(approximate(ctx, "+k1*GM*GO+GO*GPI", 0.5, table), "+k1*GM*GO+GO*GPI");
    // Two k terms of one power are measured against each other (k left out).
    EXPECT_EQ(approximate(ctx, "+k1*GM*GO+k2*GO*GPI+GO*GPI", 0.5, table), "+k1*GM*GO+GO*GPI");
}

TEST(Approximate, NegativeValuesAreJudgedByMagnitude) {
    ValueTable table{{"EA", -100.0}, {"GB", 1e-3}};
    ScriptedConsole console("");
    EXPECT_EQ(approximate(ctx, "+EA+GB", 0.1, table), "+EA");
}

TEST(Approximate, UnchangedCasesAskNothing) {
    ValueTable table;
    ScriptedConsole console("");  // any question would end the input: fatal
    EXPECT_EQ(approximate(ctx, "+GM*GO", 0.5, table), "+GM*GO");
    EXPECT_EQ(approximate(ctx, "+0", 0.5, table), "+0");
    EXPECT_EQ(approximate(ctx, "", 0.5, table), "");
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(console.printed(), "");
}

TEST(Approximate, DifferentPowersKeepEveryTermReorderedByBody) {
    ValueTable table{{"sC1", 1e-12}, {"GA", 5.0}, {"sC2", 1.0}};
    ScriptedConsole console("");
    EXPECT_EQ(approximate(ctx, "+GA+sC1*sC2+sC1", 0.9, table), "+sC1*sC2+sC1+GA");
}

TEST(Approximate, MissingValueIsAskedAndKept) {
    ValueTable table{{"GM", 0.04}};
    ScriptedConsole console("1k\n");
    EXPECT_EQ(approximate(ctx, "+GM*GO+GO*GO", 0.1, table), "+GM*GO");
    EXPECT_EQ(console.printed(), "\n\tWhat is the numerical value of RO ? ");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].name, "GO");
}
