// The expansion graph against independent models: the reference's
// unreduced products for the sizes, a numeric determinant of the matrix at
// many values of s for the coefficients, and the flat approximation of the
// flat result for the threshold approximation.
#include "engine/graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "algebra/algebra.h"
#include "engine/determinant.h"
#include "engine/reference.h"
#include "rad2/approx.h"
#include "support/loaded_circuit.h"
#include "support/scripted_console.h"

namespace {

using tarvel::SymMatrix;

const tarvel::AlgebraContext plain_ctx{tarvel::Stage::rad2, false};

// Names with their values: conductances, capacitances (with s), gains.
const std::vector<std::pair<std::string, double>> symbols = {
    {"G1", 1e-3},  {"G2", 2.5e-4},   {"GM", 4e-2},    {"GPI", 1e-3}, {"GO", 1e-5},
    {"sC1", 1e-9}, {"sC2", 3.3e-12}, {"sCMU", 1e-12}, {"S", 7.0}};

struct RandomSystem {
    std::mt19937 rng;
    explicit RandomSystem(unsigned seed) : rng(seed) {}

    std::string term(bool with_k) {
        static const std::vector<std::string> plain = {
            "G1", "G2", "GM", "GPI", "GO", "sC1", "sC2", "sCMU*GPI", "G1*G2", "1", "S"};
        static const std::vector<std::string> ks = {"k1", "kX", "k1*G1", "sC1*kX"};
        std::string s = rng() % 2 ? "+" : "-";
        if (with_k && rng() % 3 == 0) return s + ks[rng() % ks.size()];
        return s + plain[rng() % plain.size()];
    }

    // Sparse, with a full diagonal; entries reduced as the loader leaves them.
    SymMatrix matrix(std::size_t n, bool with_k) {
        SymMatrix y(n, std::vector<std::string>(n, "+0"));
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) {
                if (r != c && rng() % 3 != 0) continue;
                std::string e;
                for (unsigned t = 0; t < 1 + rng() % 3; ++t) e += term(with_k);
                tarvel::reduce(plain_ctx, e);
                y[r][c] = e;
            }
        return y;
    }
};

double value_of(const tarvel::ValueTable& table, std::string_view factor) {
    for (const auto& v : table)
        if (v.name == factor) return v.value;
    ADD_FAILURE() << "no value for " << factor;
    return 1.0;
}

tarvel::ValueTable symbol_table() {
    tarvel::ValueTable t;
    for (const auto& [name, value] : symbols) t.push_back({name, value});
    return t;
}

// The determinant of y with every symbol replaced by its value at s, by
// elimination with partial pivoting in long double complex numbers.
std::complex<long double> numeric_det(const SymMatrix& y, const tarvel::ValueTable& table,
                                      std::complex<long double> s) {
    const std::size_t n = y.size();
    std::vector<std::vector<std::complex<long double>>> a(
        n, std::vector<std::complex<long double>>(n));
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c) {
            const std::string& e = y[r][c];
            std::size_t i = 0;
            while (i < e.size()) {
                const long double sign = e[i] == '-' ? -1 : 1;
                std::size_t j = i + 1;
                while (j < e.size() && e[j] != '+' && e[j] != '-') ++j;
                std::complex<long double> v = sign;
                const std::string body = e.substr(i + 1, j - i - 1);
                std::size_t f = 0;
                while (f <= body.size()) {
                    std::size_t star = body.find('*', f);
                    if (star == std::string::npos) star = body.size();
                    const std::string factor = body.substr(f, star - f);
                    if (factor == "0") v = 0;
                    else if (factor != "1") {
                        v *= static_cast<long double>(value_of(table, factor));
                        for (char ch : factor)
                            if (ch == 's') v *= s;
                    }
                    f = star + 1;
                }
                a[r][c] += v;
                i = j;
            }
        }
    std::complex<long double> det = 1;
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[p][c])) p = r;
        if (std::abs(a[p][c]) == 0) return 0;
        if (p != c) {
            std::swap(a[p], a[c]);
            det = -det;
        }
        det *= a[c][c];
        for (std::size_t r = c + 1; r < n; ++r) {
            const auto f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
        }
    }
    return det;
}

}  // namespace

TEST(DeterminantGraph, SizeIsTheReferencesUnreducedProducts) {
    RandomSystem gen(5);
    for (int round = 0; round < 120; ++round) {
        const std::size_t n = 2 + round % 7;
        const bool ea = round % 4 == 3;
        const SymMatrix y = gen.matrix(n, ea);
        const std::string products =
            tarvel::expand_det(tarvel::AlgebraContext{tarvel::Stage::rad2, ea}, y);
        const tarvel::DeterminantGraph g(y, ea);
        ASSERT_TRUE(g.usable());
        const tarvel::DeterminantSize size = g.size();
        EXPECT_EQ(size.products, tarvel::count_terms(products)) << "round " << round;
        EXPECT_EQ(size.characters, products.size()) << "round " << round;
    }
}

TEST(DeterminantGraph, LadderSizeIsTheReferencesUnreducedProducts) {
    std::string netlist = "LADDER\nV1 1 0 AC 1\n";
    for (int i = 1; i <= 9; ++i)
        netlist += "R" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) +
                   " 1K\nC" + std::to_string(i) + " " + std::to_string(i + 1) + " 0 1N\n";
    netlist += ".END\n";
    const auto c = tarvel_test::load_circuit(netlist);
    const tarvel::DeterminantGraph g(c.y, false);
    const std::string products = tarvel::expand_det(plain_ctx, c.y);
    EXPECT_EQ(g.size().products, tarvel::count_terms(products));
    EXPECT_EQ(g.size().characters, products.size());
}

TEST(DeterminantGraph, CoefficientsMatchTheNumericDeterminant) {
    RandomSystem gen(9);
    const tarvel::ValueTable table = symbol_table();
    auto value = [&](std::string_view f) { return value_of(table, f); };
    for (int round = 0; round < 60; ++round) {
        const std::size_t n = 2 + round % 8;
        const SymMatrix y = gen.matrix(n, false);
        const tarvel::DeterminantGraph g(y, false);
        const auto coef = g.coefficients(value);
        // on the unit circle and a few radii, where every power counts
        for (long double radius : {0.5L, 1.0L, 3.0L})
            for (int k = 0; k < 7; ++k) {
                const std::complex<long double> s = std::polar(radius, 0.3L + k * 0.9L);
                std::complex<long double> sum = 0, power = 1;
                long double scale = 0;
                for (const auto& c : coef) {
                    sum += static_cast<long double>(c.get_d()) * power;
                    scale += std::abs(static_cast<long double>(c.get_d()) * power);
                    power *= s;
                }
                const auto direct = numeric_det(y, table, s);
                EXPECT_LE(std::abs(sum - direct), 1e-12L * (scale + std::abs(direct)) + 1e-300L)
                    << "round " << round << " s " << s.real() << "+" << s.imag() << "j";
            }
    }
}

TEST(DeterminantGraph, ApproximationEqualsTheFlatOne) {
    RandomSystem gen(13);
    const tarvel::ValueTable table = symbol_table();
    tarvel_test::ScriptedConsole console("");
    auto value = [&](std::string_view f) { return value_of(table, f); };
    for (int round = 0; round < 150; ++round) {
        const std::size_t n = 2 + round % 7;
        const bool ea = round % 5 == 4;
        const SymMatrix y = gen.matrix(n, ea);
        const std::string flat = tarvel::fast_determinant(y, ea);
        const tarvel::DeterminantGraph g(y, ea);
        for (double t : {0.5, 0.1, 0.01, 1e-4}) {
            tarvel::ValueTable values = table;
            const std::string expected = tarvel::rad2::approximate(
                tarvel::AlgebraContext{tarvel::Stage::rad2, ea}, flat, t, values);
            EXPECT_EQ(g.approximate(t, value), expected) << "round " << round << " t " << t << "\n"
                                                         << flat;
        }
    }
}

// Blocks [[a + b, a], [a, a + c]] along the diagonal, with a holding s:
// each block's a * a products cancel, so every power of s above the number
// of blocks has products and no term. Entries below the blocks join them
// without changing the determinant (it stays block triangular).
TEST(DeterminantGraph, ApproximationSkipsPowersWhoseProductsAllCancel) {
    const std::vector<std::string> capacitive = {"sC1", "sC2", "sCMU"};
    const std::vector<std::string> conductive = {"G1", "G2", "GM", "GPI", "GO", "G1*G2"};
    std::mt19937 rng(21);
    const tarvel::ValueTable table = symbol_table();
    tarvel_test::ScriptedConsole console("");
    auto value = [&](std::string_view f) { return value_of(table, f); };
    for (int round = 0; round < 24; ++round) {
        const std::size_t blocks = 1 + round % 6, n = 2 * blocks;
        SymMatrix y(n, std::vector<std::string>(n, "+0"));
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::string a = capacitive[rng() % capacitive.size()];
            const std::size_t i = 2 * b;
            y[i][i] = "+" + a + "+" + conductive[rng() % conductive.size()];
            y[i + 1][i + 1] = "+" + a + "+" + conductive[rng() % conductive.size()];
            y[i][i + 1] = y[i + 1][i] = (round % 2 ? "-" : "+") + a;
            for (std::size_t r = i + 2; r < n; ++r)
                if (rng() % 3 == 0)
                    y[r][i + rng() % 2] = "+" + conductive[rng() % conductive.size()];
        }
        for (auto& row : y)
            for (auto& e : row) tarvel::reduce(plain_ctx, e);
        const std::string flat = tarvel::fast_determinant(y, false);
        // the case holds what it is meant to: no term above s**blocks
        std::string term;
        for (std::size_t pos = 0;;) {
            pos = tarvel::getterm(plain_ctx, flat, pos, term);
            if (term.empty()) break;
            ASSERT_LE(tarvel::s_power(term), blocks) << flat;
        }
        const tarvel::DeterminantGraph g(y, false);
        for (double t : {0.5, 0.1, 1e-3, 1e-9}) {
            tarvel::ValueTable values = table;
            EXPECT_EQ(g.approximate(t, value),
                      tarvel::rad2::approximate(plain_ctx, flat, t, values))
                << "round " << round << " t " << t << "\n"
                << flat;
        }
    }
}

// Matrices stamped as a circuit's are: admittances between two nodes (or a
// node and the reference), transconductances from one pair to another,
// often in parallel and in loops, so most products cancel and only those
// whose stamps form no loop survive. Some names stand for two stamps, and
// some rounds have a column replaced by a source's, which is no stamp.
TEST(DeterminantGraph, StampedApproximationsEqualTheFlatOnes) {
    std::mt19937 rng(31);
    tarvel::ValueTable table;
    for (const char* prefix : {"G", "sC", "GM"})
        for (int i = 1; i <= 12; ++i)
            table.push_back({prefix + std::to_string(i),
                             std::pow(10.0, -static_cast<double>(rng() % 9)) * (1 + rng() % 9)});
    tarvel_test::ScriptedConsole console("");
    auto value = [&](std::string_view f) { return value_of(table, f); };
    for (int round = 0; round < 60; ++round) {
        const std::size_t n = 3 + round % 5;
        std::map<std::pair<std::size_t, std::size_t>, std::string> sums;
        // node n is the reference: its row and column are left out
        auto put = [&](std::size_t r, std::size_t c, const std::string& term) {
            if (r < n && c < n) sums[{r, c}] += term;
        };
        auto admittance = [&](std::size_t a, std::size_t b, const std::string& y) {
            put(a, a, "+" + y);
            put(b, b, "+" + y);
            put(a, b, "-" + y);
            put(b, a, "-" + y);
        };
        int names[3] = {1, 1, 1};
        auto name = [&](int kind) {
            static const char* const prefix[] = {"G", "sC", "GM"};
            // now and then a name already used, so two stamps share it
            const int i =
                names[kind] > 1 && rng() % 6 == 0 ? 1 + static_cast<int>(rng() % 3) : names[kind]++;
            return prefix[kind] + std::to_string(std::min(i, 12));
        };
        auto node = [&] { return static_cast<std::size_t>(rng() % (n + 1)); };
        for (std::size_t a = 0; a < n; ++a) {
            // every node reaches the reference, so the matrix is regular
            admittance(a, a + 1 + rng() % (n - a), name(0));
            if (rng() % 2) admittance(a, node(), name(1));
        }
        for (unsigned e = 0; e < n; ++e) {
            const std::size_t a = node(), b = node();
            if (a == b) continue;
            admittance(a, b, name(rng() % 2));
            if (rng() % 3 == 0) admittance(a, b, name(rng() % 2));  // in parallel
        }
        for (unsigned e = 0; e < n / 2 + 1; ++e) {
            const std::size_t ip = node(), im = node(), op = node(), om = node();
            if (ip == im || op == om) continue;
            const std::string gm = name(2);
            put(op, ip, "+" + gm);
            put(op, im, "-" + gm);
            put(om, ip, "-" + gm);
            put(om, im, "+" + gm);
        }
        SymMatrix y(n, std::vector<std::string>(n, "+0"));
        for (auto& [at, e] : sums) {
            tarvel::reduce(plain_ctx, e);
            y[at.first][at.second] = e;
        }
        if (round % 3 == 2) {
            const std::size_t col = rng() % n;
            for (std::size_t r = 0; r < n; ++r) y[r][col] = r == col ? "+1" : "+0";
        }
        const std::string flat = tarvel::fast_determinant(y, false);
        const tarvel::DeterminantGraph g(y, false);
        ASSERT_TRUE(g.usable());
        for (double t : {0.5, 0.1, 0.01, 1e-3}) {
            tarvel::ValueTable values = table;
            EXPECT_EQ(g.approximate(t, value),
                      tarvel::rad2::approximate(plain_ctx, flat, t, values))
                << "round " << round << " t " << t << "\n"
                << flat;
        }
    }
}

TEST(DeterminantGraph, CircuitApproximationsEqualTheFlatOnes) {
    const std::vector<std::pair<std::string, std::string>> circuits = {
        {"rc ladder",
         "LADDER\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\nR2 2 3 2K\nC2 3 0 3N\nR3 3 4 1K\nC3 4 0 "
         "1N\n.END\n"},
        {"sallen-key with finite gbp",
         "SK\nV1 1 0 AC 1\nR1 1 2 10K\nR2 2 3 10K\nC1 2 4 1N\nC2 3 0 1N\nXNOA1 3 4 4\n"
         "R3 4 5 10K\nR4 5 6 10K\nC3 5 7 1N\nC4 6 0 1N\nXNOA2 6 7 7\n.END\n"},
        {"bipolar pair",
         "PAIR\nV1 1 0 AC 1\nRS1 1 2 1K\nRS2 3 0 1K\nQH1 4 2 5\nQH2 6 3 5\nRC1 4 0 10K\n"
         "RC2 6 0 10K\nRE 5 0 20K\n.END\n"},
        {"mos stage",
         "CS\nV1 1 0 AC 1\nRG 1 2 1K\nMH1 3 2 4 0\nRD 3 0 10K\nRS 4 0 1K\nCL 3 0 1P\n.END\n"},
        // G2 in two stamps: its square survives, unlike that of a symbol
        // of one stamp, whose products holding it twice are never formed
        {"matched pair",
         "PAIR\nV1 1 0 AC 1\nR1 1 2 1K\nR2 2 0 2K\nR2 2 3 2K\nC1 3 0 1N\nR3 3 4 1K\nC2 4 0 "
         "1N\n.END\n"},
    };
    tarvel_test::ScriptedConsole console("");
    for (const auto& [what, netlist] : circuits) {
        const auto c = tarvel_test::load_circuit(netlist);
        tarvel::ValueTable table = c.values;
        // symbols without a value in the netlist take one of several sizes
        auto value = [&](std::string_view f) {
            for (const auto& v : table)
                if (v.name == f) return v.value;
            const double v =
                std::pow(10.0, -static_cast<double>(std::hash<std::string_view>{}(f) % 13));
            table.push_back({std::string(f), v});
            return v;
        };
        for (std::size_t k = 0; k <= c.y.size(); ++k) {
            SymMatrix y = c.y;
            if (k > 0)
                for (std::size_t r = 0; r < y.size(); ++r) y[r][k - 1] = c.source[r];
            const tarvel::DeterminantGraph g(y, c.error_analysis);
            const std::string flat = tarvel::fast_determinant(y, c.error_analysis);
            for (double t : {0.1, 0.01}) {
                const std::string mine = g.approximate(t, value);
                tarvel::ValueTable values = table;
                EXPECT_EQ(mine, tarvel::rad2::approximate(
                                    tarvel::AlgebraContext{tarvel::Stage::rad2, c.error_analysis},
                                    flat, t, values))
                    << what << " column " << k << " t " << t;
            }
        }
    }
}

// A 741-class op amp (21 transistors with QL models, open loop): 3.1e15
// products in its denominator.
const char* const opamp741 =
    "UA741-LIKE OP AMP (QL MODELS)\n"
    "V1 1 0 AC 1\n"
    "RS2 2 0 1K\n"
    "QL1 3 1 4\n"
    "QL2 3 2 5\n"
    "QL3 7 6 4\n"
    "QL4 8 6 5\n"
    "QL5 7 9 10\n"
    "QL6 8 9 11\n"
    "QL7 0 7 9\n"
    "QL8 3 3 0\n"
    "QL9 6 3 0\n"
    "QL10 6 12 13\n"
    "QL11 12 12 0\n"
    "QL12 14 14 0\n"
    "QL13A 16 14 0\n"
    "QL13B 15 14 0\n"
    "QL14 0 16 21\n"
    "QL16 0 8 17\n"
    "QL17 15 17 18\n"
    "QL18 16 19 20\n"
    "QL19 16 16 19\n"
    "QL20 0 20 22\n"
    "QL23 0 15 20\n"
    "R1 10 0 1K\n"
    "R2 11 0 1K\n"
    "R3 9 0 50K\n"
    "R4 13 0 5K\n"
    "R5 14 12 39K\n"
    "R6 21 23 27\n"
    "R7 22 23 22\n"
    "R8 18 0 100\n"
    "R9 17 0 50K\n"
    "R10 19 20 40K\n"
    "RL 23 0 2K\n"
    "CC 8 15 30P\n"
    ".END\n";

// The same op amp with each transistor QLx c b e written as its model's
// elements with values (RPIx b e, Gx c e b e, ROx c e: the symbols GPIx,
// GMx, GOx of the same matrix), at the textbook bias currents: gm = IC/VT,
// rpi = beta/gm (npn 200, pnp 50), ro = VA/IC (npn 125 V, pnp 50 V). With
// `capacitances` the QH model's CPIx b e (gm * tF + Cje) and CMUx b c too.
std::string opamp741_with_values(bool capacitances = false) {
    struct Bias {
        const char* name;
        double ic;
        bool npn;
    };
    static const Bias bias[] = {
        {"1", 9.5e-6, true},    {"2", 9.5e-6, true},    {"3", 9.5e-6, false},
        {"4", 9.5e-6, false},   {"5", 9.5e-6, true},    {"6", 9.5e-6, true},
        {"7", 10.5e-6, true},   {"8", 19e-6, false},    {"9", 19e-6, false},
        {"10", 19e-6, true},    {"11", 730e-6, true},   {"12", 730e-6, false},
        {"13A", 180e-6, false}, {"13B", 550e-6, false}, {"14", 154e-6, true},
        {"16", 16.2e-6, true},  {"17", 550e-6, true},   {"18", 165e-6, true},
        {"19", 15.8e-6, true},  {"20", 154e-6, false},  {"23", 180e-6, false}};
    std::string out;
    std::size_t pos = 0;
    const std::string text = opamp741;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos) + 1;
        const std::string line = text.substr(pos, end - pos);
        pos = end;
        if (line.rfind("QL", 0) != 0) {
            out += line;
            continue;
        }
        char name[8];
        int c = 0, b = 0, e = 0;
        if (std::sscanf(line.c_str(), "QL%7s %d %d %d", name, &c, &b, &e) != 4) return {};
        for (const Bias& q : bias) {
            if (std::string(q.name) != name) continue;
            const double gm = q.ic / 25.85e-3;
            char element[160];
            std::snprintf(element, sizeof element,
                          "RPI%s %d %d %.4g\nG%s %d %d %d %d %.4g\nRO%s %d %d %.4g\n", name, b, e,
                          (q.npn ? 200 : 50) / gm, name, c, e, b, e, gm, name, c, e,
                          (q.npn ? 125 : 50) / q.ic);
            out += element;
            if (!capacitances) continue;
            std::snprintf(element, sizeof element, "CPI%s %d %d %.4g\nCMU%s %d %d %.4g\n", name, b,
                          e, gm * (q.npn ? 0.35e-9 : 30e-9) + (q.npn ? 1e-12 : 0.3e-12), name, b, c,
                          q.npn ? 0.3e-12 : 1e-12);
            out += element;
        }
    }
    return out;
}

// The exact coefficients of both op amps' denominators against a numeric
// determinant of the matrix at values of s around the circuits' poles.
TEST(DeterminantGraph, OpAmpCoefficientsMatchTheNumericDeterminant) {
    for (bool qh : {false, true}) {
        const auto c = tarvel_test::load_circuit(opamp741_with_values(qh));
        auto value = [&](std::string_view f) { return value_of(c.values, f); };
        const tarvel::DeterminantGraph g(c.y, false);
        const auto coef = g.coefficients(value);
        ASSERT_EQ(coef.size(), qh ? 22u : 3u);
        for (long double radius : {1e2L, 1e5L, 1e7L, 1e9L})
            for (int k = 0; k < 5; ++k) {
                const std::complex<long double> s = std::polar(radius, 0.2L + k * 1.1L);
                std::complex<long double> sum = 0, power = 1;
                long double scale = 0;
                for (const auto& x : coef) {
                    sum += static_cast<long double>(x.get_d()) * power;
                    scale += std::abs(static_cast<long double>(x.get_d()) * power);
                    power *= s;
                }
                const auto direct = numeric_det(c.y, c.values, s);
                EXPECT_LE(std::abs(sum - direct), 1e-9L * scale)
                    << (qh ? "QH" : "QL") << " s " << s.real() << "+" << s.imag() << "j";
            }
    }
}

// Without a threshold the run says how large the result is, at once, goes
// on with the next equation and leaves no half-written result; a filter
// request, which needs the whole denominator, is refused.
TEST(DeterminantGraph, TooLargeResultIsSizedAndTheRunGoesOn) {
    tarvel_test::TempDir dir;
    dir.write("op.cir", opamp741);
    // no sort variable, no numbers, no filter request; V5, then V5/V1 as well
    const auto r = tarvel_test::run_tarvel(dir, {}, "op\n\nn\nn\nn\ny\nV5\ny\nV5/V1\nn\n", 60);
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string line =
        "The denominator has 3.1e+15 products (about 3e+17 characters); too large to write. Choose "
        "a threshold to "
        "see its dominant terms.\n";
    EXPECT_NE(r.output.find("Processing: Denominator..." + line), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Processing: V5/V1..."), std::string::npos) << r.output;
    const std::string det = dir.read("op.det");
    for (const char* eq : {"V5", "V5/V1"})
        EXPECT_NE(det.find(std::string("THE ANSWER OF ") + eq + " CANNOT BE OBTAINED DUE TO :\n\t" +
                           line),
                  std::string::npos)
            << det;
    // the data file holds the matrix and no determinant record
    EXPECT_EQ(dir.read("op.dat").find("\n-1 "), std::string::npos);

    // with a filter request, before and after the solve dialogue
    for (const char* answers : {"op\n\nn\nn\ny\n\ny\nV5\nn\n", "op\n\nn\nn\ny\n\nn\n"}) {
        tarvel_test::TempDir fdir;
        fdir.write("op.cir", opamp741);
        const auto f = tarvel_test::run_tarvel(fdir, {}, answers, 60);
        EXPECT_EQ(f.status, 1) << f.output;
        EXPECT_NE(
            f.output.find(
                "\n\nThe denominator has 3.1e+15 products (about 3e+17 characters); too large to "
                "write. The filter functions need it whole. (RAD2 : cramer_det)\n"),
            std::string::npos)
            << f.output;
        const auto left = fdir.files();
        EXPECT_EQ(left.count("op.fun"), 0u) << answers;
        EXPECT_EQ(left.count("op.det"), 0u) << answers;
    }
}

namespace {

// The terms of each power of s listed under `heading` in a determinant
// file, joined again (a long term may go on over lines).
std::map<int, std::vector<std::string>> listed_terms(const std::string& det,
                                                     const std::string& heading) {
    std::map<int, std::vector<std::string>> out;
    std::size_t at = det.find(heading);
    if (at == std::string::npos) return out;
    const std::size_t end = det.find("\n*****", at);
    int power = -1;
    std::string joined;
    auto flush = [&] {
        std::size_t i = 0;
        while (i < joined.size()) {
            std::size_t j = joined.find_first_of("+-", i + 1);
            if (j == std::string::npos) j = joined.size();
            out[power].push_back(joined.substr(i, j - i));
            i = j;
        }
        joined.clear();
    };
    std::istringstream lines(det.substr(at, end - at));
    std::string line;
    while (std::getline(lines, line)) {
        int p = 0;
        if (std::sscanf(line.c_str(), "s**%d terms:", &p) == 1) {
            flush();
            power = p;
        } else if (power >= 0) {
            for (char ch : line)
                if (ch != ' ') joined += ch;
        }
    }
    flush();
    return out;
}

}  // namespace

// With a threshold, V(out)/V(in) of the op amp: both sides approximated
// from the graph, each with its kept count, its relative error and its
// exact numbers. The numbers are held to a numeric determinant of the
// matrix; the error to the listed terms' values against those numbers.
TEST(DeterminantGraph, SlowOpAmpDominantTermsWithAThreshold) {
    tarvel_test::TempDir dir;
    dir.write("op.cir", opamp741_with_values());
    const auto r =
        tarvel_test::run_tarvel(dir, {}, "op\n\nn\ny\ny\n0.1\nn\ny\nV23/V1\ny\nV23-V1\nn\n", 300);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(
        r.output.find(
            "Processing: V23/V1...\nProcessing: Denominator...The denominator has 3.1e+15 products "
            "(about 3e+17 characters); too large to write.\nDone\n"),
        std::string::npos)
        << r.output;
    const std::string det = dir.read("op.det");
    // a sum of two results has no determinant of its own to approximate
    EXPECT_NE(det.find("THE ANSWER OF V23-V1 CANNOT BE OBTAINED DUE TO :\n\tThe denominator has "
                       "3.1e+15 products "
                       "(about 3e+17 characters); too large to write. Only an unknown or a ratio "
                       "of two unknowns is "
                       "approximated without its whole text.\n"),
              std::string::npos)
        << det;
    const auto c = tarvel_test::load_circuit(opamp741_with_values());
    tarvel::ValueTable table = c.values;
    // numerator: column 23 replaced by the sources; denominator: column 1
    for (const auto& [heading, column] : {std::pair{std::string("Numerator of: V23/V1"), 23},
                                          std::pair{std::string("Denominator of: V23/V1"), 1}}) {
        SCOPED_TRACE(heading);
        SymMatrix y = c.y;
        for (std::size_t row = 0; row < y.size(); ++row) y[row][column - 1] = c.source[row];
        // the polynomial is of first order: its value at 0 and its slope
        const long double c0 = numeric_det(y, table, 0).real();
        const long double c1 =
            (numeric_det(y, table, 10.0L).real() - numeric_det(y, table, -10.0L).real()) / 20;
        const std::size_t at = det.find(heading);
        ASSERT_NE(at, std::string::npos) << det;
        const std::string numeric_heading = "NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n";
        const std::size_t numbers = det.find(numeric_heading, at);
        ASSERT_NE(numbers, std::string::npos);
        double n1 = 0, n0 = 0;
        char sign1 = 0, sign0 = 0;
        ASSERT_EQ(std::sscanf(det.c_str() + numbers + numeric_heading.size(),
                              "%c %lf * s**1 %c %lf * s**0", &sign1, &n1, &sign0, &n0),
                  4)
            << det.substr(numbers, 120);
        if (sign1 == '-') n1 = -n1;
        if (sign0 == '-') n0 = -n0;
        EXPECT_NEAR(n0 / static_cast<double>(c0), 1.0, 1e-5);
        EXPECT_NEAR(n1 / static_cast<double>(c1), 1.0, 1e-5);
        // the kept terms: their count and, against the numbers, their error
        const auto terms = listed_terms(det, heading);
        ASSERT_EQ(terms.size(), 2u);
        std::size_t count = 0;
        double sum[2] = {0, 0};
        for (const auto& [power, list] : terms) {
            count += list.size();
            for (const auto& term : list) {
                double v = term[0] == '-' ? -1 : 1;
                std::size_t f = 1;
                while (f < term.size()) {
                    std::size_t star = term.find('*', f);
                    if (star == std::string::npos) star = term.size();
                    v *= value_of(table, term.substr(f, star - f));
                    f = star + 1;
                }
                sum[power] += v;
            }
        }
        const std::size_t kept = det.find("KEPT ", at);
        ASSERT_NE(kept, std::string::npos);
        unsigned long kept_terms = 0;
        double e1 = 0, e0 = 0;
        char products[32] = {};
        ASSERT_EQ(std::sscanf(det.c_str() + kept,
                              "KEPT %lu OF %31s PRODUCTS; RELATIVE ERROR OF THE KEPT TERMS: %lf * "
                              "s**1 %lf * s**0",
                              &kept_terms, products, &e1, &e0),
                  4)
            << det.substr(kept, 200);
        EXPECT_EQ(kept_terms, count);
        EXPECT_NEAR(e1, (sum[1] - c1) / c1, 1e-3);
        EXPECT_NEAR(e0, (sum[0] - c0) / c0, 1e-3);
        // at t = 0.1 at least the largest term of each power is kept, and not all
        EXPECT_GT(e0, -1.0);
        EXPECT_LT(kept_terms, 1000u);
    }
}
