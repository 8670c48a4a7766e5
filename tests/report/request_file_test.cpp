// The request file as RAD2 writes it and the filter and error stages read it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <string>
#include <vector>

#include "algebra/algebra_test_util.h"
#include "report/request_file.h"

using namespace tarvel;
using algebra_test::captured;

namespace {

const AlgebraContext rad2{Stage::rad2};

// Reads `text` with `f` from a stream of its own.
template <class F>
void reading(std::string text, F&& f) {
    std::FILE* in = fmemopen(text.data(), text.size(), "r");
    f(in);
    std::fclose(in);
}

}  // namespace

TEST(RequestFile, RecordsHoldTheCountAndOneTermALine) {
    struct Case {
        const char* label;
        const char* expr;
        const char* want;
    } cases[] = {
        {"Denominator", "+GO-GPI", "Denominator:\n2\n+GO\n-GPI\n"},
        {"V3/V1", "+0", "V3/V1:\n1\n+0\n"},
        {"X", "+GO+GO-sC1*G2", "X:\n3\n+GO\n+GO\n-sC1*G2\n"},  // repeated terms stay apart
        {"E", "", "E:\n0\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            captured([&](std::FILE* out) { write_request_record(rad2, out, c.label, c.expr); }),
            c.want)
            << c.expr;
}

TEST(RequestFile, TermLengthsTheWriterKnewAreTakenOnlyWhenTheyFit) {
    // The record is the same whether the lengths are handed over or the
    // text is scanned; lengths that do not fit it are set aside.
    const std::string expr = "+GO+GO-sC1*G2";
    const std::string want = "X:\n3\n+GO\n+GO\n-sC1*G2\n";
    const std::vector<std::vector<std::uint16_t>> lengths = {
        {3, 3, 7},     // the terms
        {3, 3},        // one short
        {3, 3, 7, 1},  // one too many
        {2, 4, 7},     // a term that would not start at a sign
        {3, 0, 3, 7},  // an empty term
        {3, 3, 8},     // past the end
        {},
    };
    for (const auto& l : lengths)
        EXPECT_EQ(captured([&](std::FILE* out) { write_request_record(rad2, out, "X", expr, l); }),
                  want)
            << l.size() << " lengths";
}

TEST(RequestFile, WholeFilterRequestReadsBackRecordByRecord) {
    // The side file holds the second section as RAD2 gathered it.
    const std::string side = "V2/V1:\n1\n+sC1\nV2/V1:\n2\n+G1\n-G2\n";
    const std::string text = captured([&](std::FILE* out) {
        write_request_head(out, "RC LOWPASS\n", 0.25);
        write_request_record(rad2, out, "Denominator", "+sC1+G1");
        write_request_record(rad2, out, "V2/V1", "+G1");
        end_first_section(out);
        reading(side, [&](std::FILE* in) { append_second_section(out, in); });
    });
    EXPECT_EQ(text, "RC LOWPASS\n\n0.250000\nDenominator:\n2\n+sC1\n+G1\nV2/V1:\n1\n+G1\n.END\n" +
                        side + ".END2\n");

    reading(text, [&](std::FILE* in) {
        const RequestHead head = read_request_head(in);
        EXPECT_EQ(head.title, "RC LOWPASS\n");
        EXPECT_FLOAT_EQ(head.threshold, 0.25f);
        struct Want {
            const char* label;
            std::vector<std::string> terms;
            bool marker;
        } want[] = {
            {"Denominator", {"+sC1", "+G1"}, false},
            {"V2/V1", {"+G1"}, false},
            {".END", {}, true},
            {"V2/V1", {"+sC1"}, false},
            {"V2/V1", {"+G1", "-G2"}, false},
            {".END2", {}, true},
        };
        for (const auto& w : want) {
            RequestRecord r = read_request_record(in, true);
            EXPECT_EQ(r.label, w.label);
            EXPECT_EQ(r.terms, w.terms) << w.label;
            EXPECT_EQ(r.marker, w.marker) << w.label;
            EXPECT_FALSE(r.at_end);
        }
        EXPECT_TRUE(read_request_record(in, true).at_end);
    });
}

TEST(RequestFile, DamagedFilesReadAsFarAsTheyGo) {
    struct Case {
        const char* text;
        bool markers;
        const char* label;
        std::vector<std::string> terms;
        bool marker;
        bool at_end;
    } cases[] = {
        {"D:\n3\n+A\n+B\n", true, "D", {"+A", "+B"}, false, false},  // cut short: keeps what it has
        {"D:\n-2\n+A\n", true, "D", {}, false, false},  // a negative count reads nothing
        {"D:\nx\n+A\n", true, "D", {}, false, false},   // no count at all
        {"", true, "", {}, false, true},
        {".END\n1\n+A\n", true, ".END", {}, true, false},
        // The error stage takes its one record whatever its label.
        {".END\n1\n+A\n", false, ".END", {"+A"}, false, false},
        {"a:b:\n1\n+A\n", true, "a:b", {"+A"}, false, false},  // only the last colon goes
    };
    for (const auto& c : cases) {
        reading(c.text, [&](std::FILE* in) {
            RequestRecord r = read_request_record(in, c.markers);
            EXPECT_EQ(r.label, c.label) << c.text;
            EXPECT_EQ(r.terms, c.terms) << c.text;
            EXPECT_EQ(r.marker, c.marker) << c.text;
            EXPECT_EQ(r.at_end, c.at_end) << c.text;
        });
    }
    // A head without its threshold line reads as no approximation.
    reading("T\n\n", [](std::FILE* in) {
        RequestHead h = read_request_head(in);
        EXPECT_EQ(h.title, "T\n");
        EXPECT_EQ(h.threshold, 0.0f);
    });
}

namespace {

// The words of `text` as whitespace separates them (the C locale's spaces).
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Every record of `text` (label, then count, then terms) read until the
// file ends, with the words after each record's terms. With `take`, the
// reader is told after that many terms of a record that no more are wanted.
std::vector<std::vector<std::string>> records_of(std::FILE* in, std::size_t take = SIZE_MAX) {
    std::vector<std::vector<std::string>> records;
    for (;;) {
        std::vector<std::string> taken;
        RequestRecord r = take == SIZE_MAX ? read_request_record(in, false)
                                           : read_request_record(in, false, [&](std::string& term) {
                                                 taken.push_back(term);
                                                 return taken.size() < take;
                                             });
        if (take != SIZE_MAX) r.terms = taken;
        if (r.at_end) break;
        r.terms.insert(r.terms.begin(), r.label);
        records.push_back(r.terms);
    }
    return records;
}

}  // namespace

TEST(RequestFile, TermsReadTheSameFromFilesMemoryAndPipes) {
    // Terms as RAD2 writes them and as a hand may edit them: several on a
    // line, tabs, carriage returns, control bytes and bytes above 0x7f
    // inside a word (they are not spaces), a word across
    // the reader's 4 KiB and 1 MiB blocks, a count larger than the terms
    // that follow and a last word without a newline. Every record's words
    // are the words the text holds in that place.
    std::string big = "BIG:\n300000\n";
    for (int i = 0; i < 300000; ++i) big += (i % 2 ? "-G" : "+sC") + std::to_string(i) + "\n";
    std::string across(5000, 'x');
    across[0] = '+';
    const std::string controls = std::string(
                                     "+GA\x01\x02"
                                     "BCDEFGH") +
                                 std::string(1, '\0') +
                                 "\x1f\x7f\x80\xff"
                                 "XYZ*G12345678";
    const std::string text = "A:\n3\n+G1 +G2\t-G3\r\nB: 2\n  +sC1*G2\n\n\v+G" +
                             std::string(1, '\0') + "9\nC:\n2\n" + across + "\n" + controls +
                             "\f\n" + big + "D:\n5\n+G1\n+G2";
    // What the records must hold: the words in order, each record taking the
    // label, the count (dropped) and as many as its count.
    const std::vector<std::string> words = words_of(text);
    std::vector<std::vector<std::string>> expected;
    for (std::size_t w = 0; w < words.size();) {
        std::vector<std::string> record = {words[w].substr(0, words[w].rfind(':'))};
        const long n = std::stol(words[w + 1]);
        w += 2;
        for (long i = 0; i < n && w < words.size(); ++i) record.push_back(words[w++]);
        expected.push_back(record);
    }
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_EQ(expected[4].size(), 3u);  // D: its two terms

    // A reader that wants one or two terms of each record still finds the
    // next record where it begins.
    for (const std::size_t take : {SIZE_MAX, std::size_t{1}, std::size_t{2}}) {
        std::vector<std::vector<std::string>> wanted = expected;
        if (take != SIZE_MAX)
            for (auto& record : wanted) record.resize(std::min(record.size(), take + 1));
        reading(text, [&](std::FILE* in) { EXPECT_EQ(records_of(in, take), wanted) << "memory"; });
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
        EXPECT_EQ(records_of(file, take), wanted) << "file, " << take;
        std::fclose(file);
    }

    // A pipe cannot be set back: the reader goes a character at a time. Read
    // whole, and with each record's first term wanted alone (the others
    // passed over).
    std::vector<std::vector<std::string>> first_terms = expected;
    for (auto& record : first_terms) record.resize(std::min<std::size_t>(record.size(), 2));
    for (const std::size_t take : {SIZE_MAX, std::size_t{1}}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer([&] {
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t put = write(fds[1], text.data() + at, text.size() - at);
                if (put <= 0) break;
                at += static_cast<std::size_t>(put);
            }
            close(fds[1]);
        });
        std::FILE* in = fdopen(fds[0], "r");
        EXPECT_EQ(records_of(in, take), take == SIZE_MAX ? expected : first_terms)
            << "pipe, " << take;
        std::fclose(in);
        writer.join();
    }
}
