// The numeric section under a result in the determinant file: the
// coefficient of each power of s, summed from the values by hand.
#include <gtest/gtest.h>

#include "common/values.h"
#include "rad2/sorting.h"
#include "support/scripted_console.h"

using tarvel::ValueTable;
using tarvel_test::MemoryFile;

TEST(PrintNumeric, CoefficientsByPowerOfS) {
    ValueTable table{{"sC1", 1e-9}, {"G2", 0.001}};
    MemoryFile out;
    tarvel::rad2::print_numeric(out.get(), "+sC1*G2+1", table);
    EXPECT_EQ(out.text(),
              "NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n"
              "+  1e-12 * s**1 +      1 * s**0 \n\n"
              "************************************************\n\n");
}

TEST(PrintNumeric, SumsTermsOfOnePowerAndSignsTheCoefficient) {
    ValueTable table{{"sC1", 1e-9}, {"sC2", 2e-9}, {"GM", 0.04}, {"G1", 0.5}};
    MemoryFile out;
    // s**2: 2e-18; s**1: -4e-11 + 0.5e-9 = 4.6e-10; s**0: -0.04 - 0.5
    tarvel::rad2::print_numeric(out.get(), "+sC1*sC2-sC1*GM+sC1*G1-GM-G1", table);
    EXPECT_EQ(out.text(),
              "NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n"
              "+  2e-18 * s**2 + 4.6e-10 * s**1 -   0.54 * s**0 \n\n"
              "************************************************\n\n");
}

TEST(PrintNumeric, TrivialExpressionsPrintNothing) {
    ValueTable table;
    for (const char* e : {"", "+0", "-0", "+1", "-1"}) {
        MemoryFile out;
        tarvel::rad2::print_numeric(out.get(), e, table);
        EXPECT_EQ(out.text(), "") << e;
    }
}
