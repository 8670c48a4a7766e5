// The bundled examples run with their scripted answers, as the README's
// example command runs them; the numbers are checked against hand formulas.
#include <gtest/gtest.h>

#include "support/run_tarvel.h"

using tarvel_test::TempDir;

namespace {

tarvel_test::RunResult run_example(const TempDir& dir, const std::string& name) {
    dir.write(name + ".cir",
              tarvel_test::read_file(tarvel_test::source_path("examples/" + name + ".cir")));
    return tarvel_test::run_tarvel(
        dir, {}, tarvel_test::read_file(tarvel_test::source_path("examples/" + name + ".answers")),
        60);
}

}  // namespace

// V2/V1 of an RC low pass is G1 / (sC1 + G1): 0.001 over 1e-09 s + 0.001.
TEST(Examples, RcLowPass) {
    TempDir dir;
    auto r = run_example(dir, "rc_lowpass");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string det = r.files["rc_lowpass.det"];
    EXPECT_NE(det.find("Numerator of: V2/V1\n"), std::string::npos) << det;
    EXPECT_NE(det.find("+  0.001 * s**0 \n"), std::string::npos) << det;
    EXPECT_NE(det.find("+  1e-09 * s**1 +  0.001 * s**0 \n"), std::string::npos) << det;
    EXPECT_EQ(r.files.size(), 4u);  // .cir, .dat, .det, .fun: no hand-off file left
    EXPECT_TRUE(r.files.count("rc_lowpass.fun"));
}

// Unity-gain Sallen-Key, R1 = R2 = 10k, C1 = C2 = 10n:
//   fo = 1 / (2 pi sqrt(R1 R2 C1 C2)) = 1 / (2 pi 1e-4) = 1591.55 Hz
//   Qo = sqrt(R1 R2 C1 C2) / (C2 (R1 + R2)) = 1e-4 / (1e-8 * 2e4) = 0.5
TEST(Examples, SallenKeyFilterReport) {
    TempDir dir;
    auto r = run_example(dir, "sallen_key");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string fun = r.files["sallen_key.fun"];
    EXPECT_NE(fun.find("fo = 1591.55Hz"), std::string::npos) << fun;
    EXPECT_NE(fun.find(" =    0.5\n"), std::string::npos) << fun;
    EXPECT_NE(fun.find("There exists a LOW PASS filter for : V3/V1"), std::string::npos) << fun;
    EXPECT_EQ(r.files.size(), 4u);
}

// The same filter with a finite-GBP op amp: fo and Qo of the ideal
// characteristic equation are unchanged; the error report follows.
TEST(Examples, SallenKeyGbpErrorReport) {
    TempDir dir;
    auto r = run_example(dir, "sallen_key_gbp");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string err = r.files["sallen_key_gbp.err"];
    EXPECT_NE(err.find("fo = 1591.55 Hz"), std::string::npos) << err;
    EXPECT_NE(err.find("NUMERICAL  EVALUATION"), std::string::npos) << err;
    // The GBP answered for the op amp (1Meg), named in the numbers' box.
    EXPECT_NE(err.find("*****************************\n\nGBP of XNOA1 =  1e+06 Hz\n\nDfo/fo = "),
              std::string::npos)
        << err;
    EXPECT_EQ(r.files.size(), 3u);  // .cir, .dat, .err
}
