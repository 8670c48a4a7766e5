// Reading the determinant records of a data file, and the request file's
// head and closing.
#include <gtest/gtest.h>

#include <string>

#include "common/fatal.h"
#include "rad2/data_file.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "report/request_file.h"
#include "support/scripted_console.h"
#include "support/run_tarvel.h"

namespace {

struct Records {
    tarvel::rad2::Rad2 r;
    std::string text;
    explicit Records(const std::string& records, size_t n = 2) : text(records) {
        tarvel::rad2::alloc_matrix(r, n);
        r.input_name = "rc.dat";
        r.input.reset(fmemopen(text.data(), text.size(), "r"));
    }
};

TEST(ReadDeterminants, FillsTheSlotsOfTheRecords) {
    Records d("-1 7\n-sC1-G1\n1 3\n-G1\n1 3\n+G2\n");
    tarvel_test::MemoryFile request;
    d.r.request = tarvel::borrow_stream(request.get());
    d.r.filter_request = true;
    tarvel_test::ScriptedConsole console("");
    tarvel::rad2::read_determinants(d.r);
    EXPECT_EQ(console.printed(), "\nReading Determinants...Done\n");
    ASSERT_TRUE(d.r.result[0].has_value());
    EXPECT_EQ(*d.r.result[0], "-sC1-G1");
    EXPECT_FALSE(d.r.result[1].has_value());
    EXPECT_EQ(*d.r.result[2], "+G2");  // a repeated index replaces the earlier record
    EXPECT_EQ(request.text(), "Denominator:\n2\n-sC1\n-G1\n");
}

TEST(ReadDeterminants, NoRequestNoLabelledRecord) {
    Records d("1 3\n-G1\n");
    tarvel_test::MemoryFile request;
    d.r.request = tarvel::borrow_stream(request.get());
    d.r.filter_request = true;  // pending, but the file holds no denominator
    tarvel_test::ScriptedConsole console("");
    tarvel::rad2::read_determinants(d.r);
    EXPECT_EQ(request.text(), "");
}

TEST(ReadDeterminants, MalformedRecordsFailClearly) {
    const std::string bad =
        "\n\nMalformed determinant record in file: rc.dat (RAD2 : read_determinants)\n";
    const std::string end = "\n\nUnexpected end of file: rc.dat (RAD2 : read_determinants)\n";
    const std::pair<std::string, std::string> cases[] = {
        {"x 3\n+G1\n", bad},   // non-numeric index
        {"-2 3\n+G1\n", bad},  // index below -1
        {"2 3\n+G1\n", bad},   // no unknown 2 in a 2 x 2 system
        {"99999999999999999999 3\n+G1\n", bad},
        {"0 x\n+G1\n", bad},  // non-numeric length
        {"0 -3\n+G1\n", bad},
        {"0 5\n+G1\n", bad},      // shorter than its length
        {"0 2\n+G1\n", bad},      // longer than its length
        {"-1 3\n+G1\n0\n", end},  // ends inside a record
        {"-1 3\n", end},
    };
    for (const auto& [text, want] : cases) {
        Records d(text);
        tarvel_test::ScriptedConsole console("");
        std::string got = "(no failure)";
        try {
            tarvel::rad2::read_determinants(d.r);
        } catch (const tarvel::Fatal& f) {
            got = f.message;
        }
        EXPECT_EQ(got, want) << text;
    }
}

TEST(RequestFile, HeadSectionsAndEndMarkers) {
    tarvel_test::TempDir dir;
    tarvel::rad2::Rad2 r;
    tarvel::rad2::alloc_matrix(r, 1);
    r.title = "RC LOWPASS\n";
    r.threshold = 0.1;
    r.filter_request = true;
    r.request_name = dir.path + "/rc.fun";
    r.side_name = dir.path + "/side.tmp";
    tarvel::rad2::open_file(r.request, r.request_name, "w");
    tarvel::rad2::open_file(r.side, r.side_name, "w");
    tarvel::rad2::write_request_head(r);
    tarvel::write_request_record(r.ctx, r.request.get(), "Denominator", "+G1");
    tarvel::write_request_record(r.ctx, r.side.get(), "V1/V2", "+sC1");
    tarvel::rad2::close_request(r);
    // The request stays under its temporary name for the follow-on stage,
    // whose report replaces rc.fun only when it is complete.
    EXPECT_EQ(tarvel_test::read_file(r.request.path()),
              "RC LOWPASS\n\n0.100000\nDenominator:\n1\n+G1\n.END\nV1/V2:\n1\n+sC1\n.END2\n");
    EXPECT_NE(r.request.path(), r.request_name);
    EXPECT_FALSE(dir.files().count("rc.fun"));
    EXPECT_FALSE(dir.files().count("side.tmp"));  // the side file is removed
}

}  // namespace
