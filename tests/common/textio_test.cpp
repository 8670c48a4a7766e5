// The integer words of the matrix and data files: a count or index is taken
// only when the whole word is a decimal integer. Words read a block at a
// time, and passed over once the reader wants no more, against
// read_text_word one word at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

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

// A text of words between runs of every kind of space; the words hold
// bytes that are not spaces though they sort below or above them (control
// bytes, NUL, bytes above 0x7f), some are long, and the text may start and
// end with spaces or end inside a word.
std::string random_words(std::mt19937& rng, std::size_t words, std::size_t longest = 90) {
    static const std::string spaces = " \t\n\v\f\r";
    static const std::string inside = std::string("+-*GsCk19") + '\0' + "\x01\x08\x0e\x1f\x21\x7f\x80\xff";
    std::string text;
    if (rng() % 3 == 0) text += spaces[rng() % spaces.size()];
    for (std::size_t w = 0; w < words; ++w) {
        const std::size_t length = rng() % 50 == 0 ? 1 + rng() % 5000 : 1 + rng() % longest;
        for (std::size_t i = 0; i < length; ++i) text += inside[rng() % inside.size()];
        if (w + 1 < words || rng() % 2)
            for (std::size_t k = 1 + rng() % 3; k > 0; --k) text += spaces[rng() % spaces.size()];
    }
    return text;
}

struct Read {
    std::vector<std::string> handed;
    long at = 0;            // where the stream is left
    std::string next_word;  // what a reader finds there
};

// Up to n words, each handed to a reader that wants `wanted` of them (at
// least one: the first word is always handed over).
Read in_blocks(std::FILE* in, long n, std::size_t wanted) {
    Read r;
    tarvel::read_text_words(in, n, [&](std::string& word) {
        r.handed.push_back(word);
        return r.handed.size() < wanted;
    });
    r.at = std::ftell(in);
    tarvel::read_text_word(in, r.next_word);
    return r;
}

Read one_by_one(std::FILE* in, long n, std::size_t wanted) {
    Read r;
    std::string word;
    for (long i = 0; i < n && tarvel::read_text_word(in, word); ++i)
        if (r.handed.size() < wanted) r.handed.push_back(word);
    r.at = std::ftell(in);
    tarvel::read_text_word(in, r.next_word);
    return r;
}

}  // namespace

TEST(TextWords, PassedOverAndReadInBlocksAsOneByOne) {
    std::mt19937 rng(1712);
    for (int round = 0; round < 120; ++round) {
        // Most texts fit one block of a memory stream (64 KiB); some reach
        // over several, and a file's text over its megabyte blocks.
        const std::size_t words = round % 40 == 39 ? 60000 : round % 4 == 3 ? 3000 : 1 + rng() % 300;
        // Words of a few bytes put many ends in one 64-byte stretch.
        const std::string text = random_words(rng, words, round % 3 == 0 ? 4 : 90);
        const long n = static_cast<long>(rng() % 4 == 0 ? words + 1 + rng() % 3 : rng() % (words + 1));
        const std::size_t wanted = rng() % 3 == 0 ? SIZE_MAX : 1 + rng() % (words + 1);
        for (const bool file : {false, true}) {
            SCOPED_TRACE("round " + std::to_string(round) + (file ? " file" : " memory") + ", " +
                         std::to_string(n) + " of " + std::to_string(words) + " words, " +
                         std::to_string(wanted) + " wanted");
            Read a, b;
            for (Read* r : {&a, &b}) {
                std::FILE* in = file ? std::tmpfile()
                                     : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
                ASSERT_NE(in, nullptr);
                if (file) {
                    std::fwrite(text.data(), 1, text.size(), in);
                    std::rewind(in);
                }
                // A word read first: the reader starts where another left it.
                std::string first;
                tarvel::read_text_word(in, first);
                *r = r == &a ? in_blocks(in, n, wanted) : one_by_one(in, n, wanted);
                std::fclose(in);
            }
            EXPECT_EQ(a.handed, b.handed);
            EXPECT_EQ(a.at, b.at);
            EXPECT_EQ(a.next_word, b.next_word);
        }
    }
}
