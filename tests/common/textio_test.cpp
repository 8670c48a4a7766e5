// The integer words of the matrix and data files: a count or index is taken
// only when the whole word is a decimal integer.
#include <gtest/gtest.h>

#include <string>

#include "common/textio.h"

namespace {

struct IntegerCase {
    const char* word;
    bool taken;
    long value;  // checked only when taken
};

TEST(IntegerWord, WholeDecimalWordsOnly) {
    const IntegerCase cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"-1", true, -1},
        {"+7", true, 7},
        {"007", true, 7},
        {"", false, 0},
        {"-", false, 0},
        {"12x", false, 0},
        {"x12", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"0x10", false, 0},
        {"99999999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        long value = -12345;
        EXPECT_EQ(tarvel::parse_integer_word(c.word, value), c.taken) << '"' << c.word << '"';
        if (c.taken) {
            EXPECT_EQ(value, c.value) << '"' << c.word << '"';
        }
    }
}

}  // namespace
