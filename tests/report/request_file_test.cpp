// The request file as RAD2 writes it and the filter and error stages read it.
#include <gtest/gtest.h>

#include <cstdio>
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
