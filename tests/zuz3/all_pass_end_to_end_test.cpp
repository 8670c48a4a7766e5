// The all-pass outcomes of a whole run, derived by hand for a series chain
// V1 - L1 - node 2 - C2 - node 3 - R3 - ground.
//
// The current is V1 / (sL1 + 1/sC2 + R3), so with D = sL1*sC2*G3 + sC2 + G3
// (up to a sign that every result shares) V3 = sC2 / D: a band pass whose
// s**1 coefficient is the determinant's own. Hence
//   V1-2*V3      = (G3 - sC2 + sL1*sC2*G3) / D: each coefficient pair
//                  cancels to 1 over 1, the first all-pass form;
//   G3*V1-2*G3*V3: each pair cancels to G3 over 1, equal strings but no
//                  whole multiple, the second form;
//   2*V3-V1      : the negative of the first; each pair cancels to 1 over
//                  -1 or -1 over 1, again equal strings: the second form.
// Qo = G3 SQRT(L1 / C2) = 0.316228 and fo = 1 / (2 pi SQRT(L1 C2)) = 5032.92 Hz
// for L1 = 10 mH, C2 = 100 nF, R3 = 1k.
#include <gtest/gtest.h>

#include "support/run_tarvel.h"

using tarvel_test::run_tarvel;
using tarvel_test::TempDir;

TEST(Zuz3AllPassEndToEnd, SeriesChainGivesBothForms) {
    TempDir dir;
    dir.write("c.cir", "LC CHAIN\nV1 1 0 AC 1\nL1 1 2 10M\nC2 2 3 100N\nR3 3 0 1K\n.END\n");
    auto r =
        run_tarvel(dir, {}, "c\n\nn\ny\nn\ny\n\ny\nV1-2*V3\ny\nG3*V1-2*G3*V3\ny\n2*V3-V1\nn\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string report = r.files["c.fun"];
    EXPECT_NE(report.find("\n = 0.316228\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nfo = 5032.92Hz\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nThere exists an ALL PASS filter for : V1-2*V3\n"
                          "\nALL PASS GAIN (Hap) is: \n\n + 1\n--------------\n + 1\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\nThere exists an ALL PASS filter for : G3*V1-2*G3*V3\n"
                          "\nALL PASS GAIN (Hap) is:\n\n + G3\n--------------\n + 1\n"),
              std::string::npos)
        << report;
    // Which of the two carries the minus sign follows the determinant's sign.
    const std::string head =
        "\nThere exists an ALL PASS filter for : 2*V3-V1\n\nALL PASS GAIN (Hap) is:\n\n";
    const bool minus_over_plus =
        report.find(head + " - 1\n--------------\n + 1\n") != std::string::npos;
    const bool plus_over_minus =
        report.find(head + " + 1\n--------------\n - 1\n") != std::string::npos;
    EXPECT_TRUE(minus_over_plus || plus_over_minus) << report;
    EXPECT_EQ(report.find("no standard form"), std::string::npos) << report;
}
