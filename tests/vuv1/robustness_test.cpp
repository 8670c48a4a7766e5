// Malformed and random netlists: the stage either writes a well-formed
// matrix file or stops with one of its messages; it never crashes.
#include <gtest/gtest.h>

#include <random>

#include "common/fatal.h"
#include "vuv1/mtx_solve.h"

using namespace vuv1_test;

TEST(Vuv1Robustness, RandomNetlists) {
    const char* names[] = {"R1",    "-R2",  "C3",  "C@4",  "L5",   "I6",   "I7/R1", "I8*SC3",
                           "I9/X",  "V1",   "V2",  "VSC1", "VSC2", "XNN1", "XOA1",  "XNOA2",
                           "XFMR1", "Q1",   "QL2", "QB3",  "QH4",  "M1",   "MH2",   "ML3",
                           "J1",    "JH2",  "BL3", "E1",   "EK2",  "H1",   "F2",    "G3",
                           "XOTA1", "D1",   "DL2", "DH3",  "X9",   "*",    ".ac",   ".SUBCKT",
                           ".ends", ".END", "+",   "-",    "++"};
    const char* fields[] = {"0",    "1",   "2",    "3",  "4",           "7",    "-1",
                            "x",    "1k",  "AC",   "ac", "dc",          "VSC1", "vsc2",
                            "VSC3", "10p", "1meg", "",   "99999999999", "5m"};
    std::mt19937 gen(12345);
    int written = 0, stopped = 0;
    for (int n = 0; n < 3000; ++n) {
        std::string netlist = "random\n";
        int lines = 1 + static_cast<int>(gen() % 7);
        for (int l = 0; l < lines; ++l) {
            netlist += names[gen() % std::size(names)];
            int words = static_cast<int>(gen() % 7);
            for (int w = 0; w < words; ++w) {
                netlist += ' ';
                netlist += fields[gen() % std::size(fields)];
            }
            netlist += '\n';
        }
        if (gen() % 2) netlist += ".END\n";
        SCOPED_TRACE(netlist);
        try {
            std::string text = matrix_of(netlist);
            ASSERT_NO_THROW(parse_matrix_file(text)) << text;
            ++written;
        } catch (const tarvel::Fatal& f) {
            // Every stop is one of the stage's messages.
            EXPECT_TRUE(f.message.find("(VUV1 : ") != std::string::npos ||
                        f.message.find("(vuv1 : ") != std::string::npos)
                << f.message;
            EXPECT_EQ(f.message.find("Index out of range"), std::string::npos) << f.message;
            ++stopped;
        }
    }
    // Both outcomes are exercised.
    EXPECT_GT(written, 100);
    EXPECT_GT(stopped, 100);
}

TEST(Vuv1Robustness, OddInputs) {
    // Empty text, a title only, only an end line: an empty 0 x 0 matrix.
    EXPECT_EQ(matrix_of(""), "\nMATRIX SIZE = 0 x 0\n\n\n0\n");
    EXPECT_EQ(matrix_of("TITLE\n"), "TITLE\n\nMATRIX SIZE = 0 x 0\n\n\n0\n");
    // A title without its newline.
    EXPECT_EQ(matrix_of("TITLE"), "TITLE\nMATRIX SIZE = 0 x 0\n\n\n0\n");
    // A very long title line and a long element line stay whole.
    const std::string title(300, 'T');
    const std::string text = matrix_of(title + "\nR1 1 0 " + std::string(200, ' ') + "5\n.END\n");
    EXPECT_EQ(text.substr(0, 302), title + "\n\n");
    EXPECT_NE(text.find("G1 0.2\n"), std::string::npos);
    // A NUL byte in a name is just a character of it.
    EXPECT_NO_THROW(matrix_of(std::string("T\nR") + '\0' + "1 1 0\n.END\n"));
}

// Token soup and raw bytes: names, numbers of every size, signs, line ends
// in odd places. Every run ends in a matrix file or a stage message.
TEST(Vuv1Robustness, TokenSoupAndRawBytes) {
    const char* words[] = {"R1",
                           "C@2",
                           "L3",
                           "I1/R1",
                           "I2*SC2",
                           "V1",
                           "VSC1",
                           "XNN1",
                           "XOA1",
                           "XNOA1",
                           "XFMR1",
                           "QB1",
                           "MH1",
                           "JH1",
                           "EK1",
                           "H1",
                           "F1",
                           "G1",
                           "XOTA1",
                           "DH1",
                           "0",
                           "1",
                           "2",
                           "3",
                           "12",
                           "+4",
                           "-0",
                           "-3",
                           "ac",
                           "AC",
                           "1k",
                           "1meg",
                           "VSC1",
                           "vsc9",
                           ".SUBCKT",
                           ".ends",
                           ".END",
                           "*",
                           "+",
                           "--",
                           "999999999999999999",
                           "1000000000000000000000",
                           "00000000000000000000000000007",
                           "\r",
                           "\t",
                           "\n",
                           "\n",
                           "\n"};
    std::mt19937 gen(777);
    for (int n = 0; n < 4000; ++n) {
        std::string netlist = n % 8 ? "T\n" : "";  // some without a title line
        const int len = static_cast<int>(gen() % 40);
        if (n % 4 == 0) {
            for (int i = 0; i < len * 3; ++i) netlist += static_cast<char>(gen() % 256);
        } else {
            for (int i = 0; i < len; ++i) {
                netlist += words[gen() % std::size(words)];
                netlist += gen() % 3 ? " " : "\n";
            }
        }
        netlist += '\n';
        SCOPED_TRACE(::testing::PrintToString(netlist));
        try {
            std::string text = matrix_of(netlist);
            // A title of its own line is laid out as the reader expects (see
            // OddInputs for titles the reader treats otherwise).
            if (n % 8) {
                ASSERT_NO_THROW(parse_matrix_file(text)) << text;
            }
        } catch (const tarvel::Fatal& f) {
            EXPECT_TRUE(f.message.find("(VUV1 : ") != std::string::npos ||
                        f.message.find("(vuv1 : ") != std::string::npos)
                << f.message;
            EXPECT_EQ(f.message.find("Index out of range"), std::string::npos) << f.message;
        }
    }
}
