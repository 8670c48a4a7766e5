// Netlists too large for the matrix file: refused before a byte is written,
// with what the file and its expansion would need; and a large matrix file
// goes out in pieces, never held whole.
#include <gtest/gtest.h>

#include "common/fatal.h"
#include "vuv1/mtx_solve.h"

using namespace vuv1_test;
using tarvel::vuv1::Limits;
using tarvel::vuv1::Vuv1;

namespace {

// n resistors in a chain 1-2-...-n-ground, fed by a current source: the
// matrix is n x n with no internal index.
std::string chain(int n) {
    std::string s = "CHAIN\nI1 0 1 AC 1\n";
    for (int i = 1; i < n; ++i)
        s += "R" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) +
             " 1k\n";
    s += "R" + std::to_string(n) + " " + std::to_string(n) + " 0 1k\n.END\n";
    return s;
}

std::string refusal(const std::string& netlist, Limits limits) {
    Vuv1 run;
    run.limits = limits;
    try {
        tarvel::vuv1::netlist_to_matrix(netlist, run);
    } catch (const tarvel::Fatal& f) {
        return f.message;
    }
    return "";
}

constexpr std::uintmax_t none = UINTMAX_MAX;

}  // namespace

TEST(Vuv1HugeNetlist, RefusedWhenTheFileOrItsExpansionDoesNotFit) {
    // 200 x 200: at least 2 bytes ("0\n") for each of 200 sources and
    // 40,000 entries, 80,400 bytes; the next stage holds 40,000 entries of
    // at least 32 bytes, 1,280,000 bytes.
    const std::string written =
        "\n\nThe matrix file of size 200 x 200 needs at least 80.4 kB and only 80.4 kB are "
        "free where it goes. (VUV1 : size_check)\n";
    const struct {
        std::uintmax_t disk, memory;
        std::string message;
    } cases[] = {
        {80400, 1280000, ""},
        {none, none, ""},
        {80399, none, written},
        {50000, none,
         "\n\nThe matrix file of size 200 x 200 needs at least 80.4 kB and only 50.0 kB are free "
         "where it goes. (VUV1 : size_check)\n"},
        {none, 1279999,
         "\n\nThe matrix of size 200 x 200 is too large to be expanded: its entries need at "
         "least 1.3 MB of memory and 1.3 MB are free. (VUV1 : size_check)\n"},
        {none, 1000000,
         "\n\nThe matrix of size 200 x 200 is too large to be expanded: its entries need at "
         "least 1.3 MB of memory and 1.0 MB are free. (VUV1 : size_check)\n"},
    };
    const std::string netlist = chain(200);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.disk) + " " + std::to_string(c.memory));
        EXPECT_EQ(refusal(netlist, {c.disk, c.memory}), c.message);
    }
}

TEST(Vuv1HugeNetlist, ThirtyThousandSectionLadder) {
    // Section i: R from 2i-1 to 2i, L from 2i to 2i+1, C from 2i+1 to
    // ground. Nodes 1..60001, two internal indices and one nullor per
    // inductor, one of each for the ac source: 120,002 indices less
    // 30,001 merged columns leave 90,001. The file needs at least
    // 2 * 90,001 * 90,002 bytes (16.2 GB), its expansion 90,001^2 * 32
    // bytes (259.2 GB).
    std::string netlist = "LADDER\nV1 1 0 AC 1\n";
    for (int i = 1; i <= 30000; ++i) {
        const std::string s = std::to_string(i);
        netlist += "R" + s + " " + std::to_string(2 * i - 1) + " " + std::to_string(2 * i) + " 1\n";
        netlist +=
            "L" + s + " " + std::to_string(2 * i) + " " + std::to_string(2 * i + 1) + " 1m\n";
        netlist += "C" + s + " " + std::to_string(2 * i + 1) + " 0 1u\n";
    }
    netlist += ".END\n";
    EXPECT_EQ(
        refusal(netlist, {std::uintmax_t{1000} * 1000 * 1000 * 1000,
                          std::uintmax_t{64} * 1000 * 1000 * 1000}),
        "\n\nThe matrix of size 90001 x 90001 is too large to be expanded: its entries need at "
        "least 259.2 GB of memory and 64.0 GB are free. (VUV1 : size_check)\n");
    EXPECT_EQ(refusal(netlist, {std::uintmax_t{10} * 1000 * 1000 * 1000, none}),
              "\n\nThe matrix file of size 90001 x 90001 needs at least 16.2 GB and only 10.0 GB "
              "are free where it goes. (VUV1 : size_check)\n");
}

TEST(Vuv1HugeNetlist, MatrixFileGoesOutInPieces) {
    // 1000 x 1000: more than 2 MB of text.
    Vuv1 run;
    std::vector<size_t> pieces;
    std::string joined;
    tarvel::vuv1::netlist_to_matrix(chain(1000), run, [&](std::string_view s) {
        pieces.push_back(s.size());
        joined += s;
    });
    EXPECT_GT(joined.size(), 2u * 1000 * 1001);
    EXPECT_GE(pieces.size(), 2u);
    for (size_t n : pieces) EXPECT_LE(n, (size_t{1} << 20) + 64);
    // The pieces make the file the whole-text form gives.
    Vuv1 again;
    EXPECT_EQ(joined, tarvel::vuv1::netlist_to_matrix(chain(1000), again));
    const MatrixFile mf = parse_matrix_file(joined);
    EXPECT_EQ(mf.size, 1000);
    EXPECT_EQ(mf.cols[999][999], "+G999+G1000");
}

TEST(Vuv1HugeNetlist, NegatedTermsAppendToTheEntry) {
    using tarvel::vuv1::add_negated_into;
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"+0", "+G1", "-G1"}, {"-0", "+G1-sC2", "-G1+sC2"},
        {"", "-G1", "+G1"},   {"+G1", "+G2", "+G1-G2"},
        {"+G1", "-0", "+G1"}, {"+0", "+0", "+0"},
        {"", "+0", "+0"},     {"+G1", "", "+G1"},
        {"+0", "", ""},       {"-G1", "-sC2+K3", "-G1+sC2-K3"},
    };
    for (const auto& [dest, b, want] : cases) {
        std::string d = dest;
        add_negated_into(d, b);
        EXPECT_EQ(d, want) << dest << " " << b;
    }
    // Many resistors in parallel between two nodes: each off-diagonal
    // entry lists every conductance negated, in line order.
    std::string netlist = "PARALLEL\nI1 0 1 AC 1\nR0 2 0 1\n";
    std::string off;
    for (int i = 1; i <= 3000; ++i) {
        netlist += "R" + std::to_string(i) + " 1 2 1k\n";
        off += "-G" + std::to_string(i);
    }
    const MatrixFile mf = parse_matrix_file(matrix_of(netlist + ".END\n"));
    EXPECT_EQ(mf.cols[1][0], off);
    EXPECT_EQ(mf.cols[0][1], off);
}
