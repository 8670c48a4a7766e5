// The expression library opened at run time: found by its name or by the
// path after it, refused with the loader's reason when neither opens.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "vuv1/expressions.h"

using tarvel::vuv1::expression_library;
using tarvel::vuv1::ExpressionLibrary;

namespace {

int no_numbers(const char*, int*, double*) { return 0; }

// Plain digits only, from the place the library hands over.
int digits(const char* at, int* pos, double* value) {
    int n = 0;
    double v = 0;
    while (at[n] >= '0' && at[n] <= '9') v = 10 * v + (at[n++] - '0');
    if (n == 0) return 0;
    *pos += n;
    *value = v;
    return 1;
}

}  // namespace

TEST(ExpressionLibrary, OpensAndEvaluatesWithVariablesAndPi) {
    const ExpressionLibrary& lib = expression_library();
    ASSERT_EQ(lib.failure(), "");
    const std::map<std::string, double> vars{{"r", 2000}, {"g", 3}};
    // 2^10 + r*g = 1024 + 6000; pi / pi = 1; the reader's digits: 12 * 3.
    EXPECT_EQ(lib.evaluate("2^10+r*g", vars, no_numbers), 7024.0);
    EXPECT_EQ(lib.evaluate("pi/pi", {}, no_numbers), 1.0);
    EXPECT_EQ(lib.evaluate("12*3", {}, digits), 36.0);
    // A variable named pi is the variable.
    EXPECT_EQ(lib.evaluate("pi", {{"pi", 5}}, no_numbers), 5.0);
    // Refusals: a name without a value, an unbalanced parenthesis, a
    // variable the library will not take as a name.
    EXPECT_FALSE(lib.evaluate("r*q", vars, no_numbers));
    EXPECT_FALSE(lib.evaluate("(1", {}, no_numbers));
    EXPECT_FALSE(lib.evaluate("r", {{"r", 1}, {"2x", 3}}, no_numbers));
}

TEST(ExpressionLibrary, MissingLibraryIsRefusedWithTheReason) {
    const ExpressionLibrary missing{"libtarvel-no-such-library.so.9"};
    EXPECT_NE(missing.failure().find("libtarvel-no-such-library.so.9"), std::string::npos)
        << missing.failure();
    EXPECT_FALSE(missing.evaluate("1+1", {}, no_numbers));

    // The next path is tried when the first will not open.
    const ExpressionLibrary second{"libtarvel-no-such-library.so.9",
                                   expression_library().opened().c_str()};
    ASSERT_EQ(second.failure(), "");
    EXPECT_EQ(second.opened(), expression_library().opened());
    EXPECT_EQ(second.evaluate("1+1", {}, no_numbers), 2.0);
}
