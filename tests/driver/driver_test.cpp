#include <gtest/gtest.h>

#include "driver/driver.h"
#include "support/run_tarvel.h"

using tarvel::FirstStage;
using tarvel::choose_first_stage;

TEST(Driver, CommandLineChoosesFirstStage) {
    struct Case {
        std::vector<const char*> args;
        FirstStage want;
    } cases[] = {
        {{}, FirstStage::normal},
        {{"-s"}, FirstStage::system_mode},
        {{"-S"}, FirstStage::system_mode},
        {{"-d"}, FirstStage::data_file_mode},
        {{"-D"}, FirstStage::data_file_mode},
        {{"-sx"}, FirstStage::normal},  // only begins with -s
        {{"-x"}, FirstStage::normal},
        {{"s"}, FirstStage::normal},
        {{"-s", "-d"}, FirstStage::normal},  // two arguments: normal run
        {{"-d", "x"}, FirstStage::normal},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"tarvel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(choose_first_stage(static_cast<int>(argv.size()), argv.data()), c.want)
            << "argument count " << c.args.size() << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(Driver, BannerGeometry) {
    std::string b = tarvel::banner_text();
    // Three rows; each is 79 columns wide (box characters count as one).
    std::vector<std::string> rows;
    size_t pos = 0, nl;
    while ((nl = b.find('\n', pos)) != std::string::npos) {
        rows.push_back(b.substr(pos, nl - pos));
        pos = nl + 1;
    }
    ASSERT_EQ(rows.size(), 3u);
    auto columns = [](const std::string& s) {
        size_t n = 0;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) ++n;
        return n;
    };
    for (const auto& r : rows) EXPECT_EQ(columns(r), 79u) << r;
    EXPECT_EQ(rows[1].substr(0, 4), " \u2551");
    EXPECT_NE(rows[1].find("   Tarvel - Circuit Analyzer and Approximator "), std::string::npos);
    EXPECT_EQ(rows[0].substr(0, 4), " \u2554");
    EXPECT_EQ(rows[2].substr(0, 4), " \u255a");
}

// The driver's follow-on dispatch is reached with a hand-off file that RAD2
// did not rewrite: its first word is then not "1" or "2".
TEST(DriverEndToEnd, ClosedInputEndsEveryModePromptly) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"-s"}, {"-S"}, {"-d"}, {"-D"}, {"-x"}, {"-s", "-d"}}) {
        tarvel_test::TempDir dir;
        auto r = tarvel_test::run_tarvel(dir, args, "", 5.0);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_TRUE(r.files.empty()) << "left " << r.files.begin()->first;
        EXPECT_NE(r.output.find("Circuit Analyzer and Approximator"), std::string::npos);
        EXPECT_NE(r.output.find("End of input."), std::string::npos) << r.output;
    }
}
