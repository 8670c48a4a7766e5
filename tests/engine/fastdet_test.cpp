// The fast determinant engine against expansions written out plainly here:
// every permutation, products as factor lists, the canonical order built
// directly from the rules of the expression strings.
#include "engine/determinant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "engine/reference.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "support/loaded_circuit.h"
#include "support/run_tarvel.h"
#include "vuv1/vuv1.h"

namespace {

using tarvel::SymMatrix;

bool zero_text(const std::string& e) { return e.empty() || e == "+0" || e == "-0"; }

struct PlainTerm {
    int sign = 1;
    std::vector<std::string> factors;  // empty for unity
    bool k = false;
};

std::vector<PlainTerm> plain_terms(const std::string& e) {
    std::vector<PlainTerm> out;
    std::size_t i = 0;
    while (i < e.size()) {
        PlainTerm t;
        t.sign = e[i] == '-' ? -1 : 1;
        std::size_t j = i + 1;
        while (j < e.size() && e[j] != '+' && e[j] != '-') ++j;
        std::string body = e.substr(i + 1, j - i - 1);
        t.k = body.find('k') != std::string::npos;
        if (body.empty() || body[0] != '1') {
            std::string f;
            for (char c : body) {
                if (c == '*') {
                    t.factors.push_back(f);
                    f.clear();
                } else {
                    f += c;
                }
            }
            t.factors.push_back(f);
        }
        out.push_back(t);
        i = j;
    }
    return out;
}

std::string body_of(std::vector<std::string> factors) {
    if (factors.empty()) return "1";
    std::sort(factors.begin(), factors.end(), std::greater<>());
    std::string s;
    for (std::size_t i = 0; i < factors.size(); ++i) s += (i ? "*" : "") + factors[i];
    return s;
}

// body -> signed count, written in descending byte order of the bodies
std::string canonical(const std::map<std::string, long>& sum) {
    std::string out;
    for (auto it = sum.rbegin(); it != sum.rend(); ++it) {
        if (it->first == "0") continue;
        for (long c = std::labs(it->second); c > 0; --c)
            out += (it->second < 0 ? "-" : "+") + it->first;
    }
    return out.empty() ? "+0" : out;
}

std::size_t count_of(const std::string& e, char ch) {
    return static_cast<std::size_t>(std::count(e.begin(), e.end(), ch));
}

// Leibniz: sum over permutations of signed products; under error analysis
// a product keeps at most one k-bearing term and a permutation meets at most
// one entry whose k count equals its term count.
std::string plain_det(const SymMatrix& y, bool error_analysis) {
    const std::size_t n = y.size();
    std::map<std::string, long> sum;
    if (n == 1) {
        // a single entry is only reduced: no unity rule applies
        const std::string& e = y[0][0];
        if (zero_text(e)) return "+0";
        std::size_t i = 0;
        while (i < e.size()) {
            std::size_t j = i + 1;
            while (j < e.size() && e[j] != '+' && e[j] != '-') ++j;
            std::vector<std::string> f;
            std::string cur;
            for (char c : e.substr(i + 1, j - i - 1)) {
                if (c == '*') {
                    f.push_back(cur);
                    cur.clear();
                } else {
                    cur += c;
                }
            }
            f.push_back(cur);
            sum[body_of(f)] += e[i] == '-' ? -1 : 1;
            i = j;
        }
        for (auto it = sum.begin(); it != sum.end();)
            it = it->second == 0 ? sum.erase(it) : std::next(it);
        return canonical(sum);
    }
    // depth first over the columns, rows taken in increasing order
    std::vector<std::size_t> row(n);
    std::vector<char> used(n, 0);
    std::function<void(std::size_t)> visit = [&](std::size_t c) {
        if (c < n) {
            for (std::size_t r = 0; r < n; ++r) {
                if (used[r] || zero_text(y[r][c])) continue;
                used[r] = 1;
                row[c] = r;
                visit(c + 1);
                used[r] = 0;
            }
            return;
        }
        int pure = 0;
        for (std::size_t k = 0; k < n && error_analysis; ++k) {
            const std::string& e = y[row[k]][k];
            if (count_of(e, 'k') == count_of(e, '+') + count_of(e, '-') && ++pure >= 2) return;
        }
        int sign = 1;
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a + 1; b < n; ++b)
                if (row[a] > row[b]) sign = -sign;
        std::vector<PlainTerm> product{PlainTerm{sign, {}, false}};
        for (std::size_t k = 0; k < n; ++k) {
            std::vector<PlainTerm> next;
            for (const auto& p : product)
                for (const auto& t : plain_terms(y[row[k]][k])) {
                    if (error_analysis && p.k && t.k) continue;
                    PlainTerm q = p;
                    q.sign *= t.sign;
                    q.k = p.k || t.k;
                    q.factors.insert(q.factors.end(), t.factors.begin(), t.factors.end());
                    next.push_back(q);
                }
            product = next;
        }
        for (const auto& p : product) sum[body_of(p.factors)] += p.sign;
    };
    visit(0);
    for (auto it = sum.begin(); it != sum.end();)
        it = it->second == 0 ? sum.erase(it) : std::next(it);
    return canonical(sum);
}

std::string reference(const SymMatrix& y, bool error_analysis) {
    return tarvel::expand_det_reference(tarvel::AlgebraContext{tarvel::Stage::rad2, error_analysis},
                                        y);
}

SymMatrix with_column(SymMatrix y, std::size_t k, const std::vector<std::string>& source) {
    for (std::size_t r = 0; r < y.size(); ++r) y[r][k] = source[r];
    return y;
}

// ---------------------------------------------------------------------------

TEST(FastDet, HandWorkedSmallCases) {
    struct Case {
        const char* what;
        SymMatrix y;
        bool ea;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"single entry is reduced", {{"+GO-GPI*sCMU+GPI*sCMU"}}, false, "+GO"},
        {"single zero", {{"+0"}}, false, "+0"},
        // ad - bc with a=G1 b=G2 c=G3 d=G4
        {"2x2", {{"+G1", "+G2"}, {"+G3", "+G4"}}, false, "+G4*G1-G3*G2"},
        // RC low pass: rows 2 and 3, columns V1 and V2
        {"rc lowpass denominator", {{"-G1", "+G1+sC1"}, {"+1", "+0"}}, false, "-sC1-G1"},
        {"rc lowpass numerator of V2", {{"-G1", "+0"}, {"+1", "+1"}}, false, "-G1"},
        {"zero column", {{"+G1", "+0"}, {"+G2", "+0"}}, false, "+0"},
        {"zero row", {{"+G1", "+G2"}, {"+0", "-0"}}, false, "+0"},
        {"upper triangular",
         {{"+A", "+B", "+C"}, {"+0", "+D", "+E"}, {"+0", "+0", "+F"}},
         false,
         "+F*D*A"},
        // (G1+G2)(G1+G2) - G2*G2 = G1*G1 + 2 G1*G2
        {"cancellation and multiplicity",
         {{"+G1+G2", "-G2"}, {"-G2", "+G1+G2"}},
         false,
         "+G2*G1+G2*G1+G1*G1"},
        {"two k entries meet", {{"+kX1", "+G1"}, {"+G2", "+kX2"}}, true, "-G2*G1"},
        {"two k entries meet without truncation",
         {{"+kX1", "+G1"}, {"+G2", "+kX2"}},
         false,
         "+kX2*kX1-G2*G1"},
        // (1 + kA)(1 + kB): the kA*kB term is of second order
        {"first order in k", {{"+1+kA", "+0"}, {"+0", "+1+kB"}}, true, "+kB+kA+1"},
        // k count equals term count but G carries none: the transversal rule
        // drops the whole diagonal, not only its k products
        {"all-k entry by count", {{"+kA*kB+G", "+1"}, {"+1", "+kC"}}, true, "-1"},
        {"all-k entry by count, no truncation",
         {{"+kA*kB+G", "+1"}, {"+1", "+kC"}},
         false,
         "+kC*kB*kA+kC*G-1"},
        // a zero term inside an unreduced source entry: G*0 stays, a lone 0 goes
        // a term of nine factors, and one longer than a few machine words
        {"long terms",
         {{"+A*B*C*D*E*F*G*H*I+J", "+K"}, {"+L", "+M"}},
         false,
         "+M*J+M*I*H*G*F*E*D*C*B*A-L*K"},
        {"zero terms of a source entry", {{"+1+0", "+0"}, {"+0", "+G+1"}}, false, "+G*0+G+1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarvel::fast_determinant(c.y, c.ea), c.expected) << c.what;
        EXPECT_EQ(plain_det(c.y, c.ea), c.expected) << c.what << " (plain expansion)";
        EXPECT_EQ(reference(c.y, c.ea), c.expected) << c.what << " (reference)";
    }
}

// An n x n matrix of sums of one to three signed bodies that `body` gives;
// a third of the entries off the diagonal are zero. With `repeats`, a third
// of the terms are written twice.
template <class Body>
SymMatrix random_matrix(std::mt19937& rng, std::size_t n, bool repeats, Body body) {
    SymMatrix m(n, std::vector<std::string>(n, "+0"));
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c) {
            if (rng() % 3 == 0 && r != c) continue;
            std::string e;
            for (unsigned t = 0; t < 1 + rng() % 3; ++t) {
                const std::string b = body();
                const std::string term = (rng() % 2 ? "+" : "-") + b;
                e += term;
                if (repeats && rng() % 3 == 0) e += term;
            }
            m[r][c] = e;
        }
    return m;
}

TEST(FastDet, CanonicalOrderWithAwkwardNames) {
    // "X" is a prefix of "X!" and "!" sorts below "*": the body X*A is the
    // greater text although the factor X! is the greater name.
    const SymMatrix y = {{"+X+X!", "+0"}, {"+0", "+A"}};
    EXPECT_EQ(tarvel::fast_determinant(y, false), "+X*A+X!*A");
    // without the following factor the shorter body is the lesser text
    const SymMatrix z = {{"+X+X!"}};
    EXPECT_EQ(tarvel::fast_determinant(z, false), "+X!+X");
    const SymMatrix w = {{"+X+X!", "+0"}, {"+0", "+1"}};
    EXPECT_EQ(tarvel::fast_determinant(w, false), "+X!+X");
    // names with bytes below and above "*" mixed with plain ones
    const std::vector<std::string> names = {"X", "X!", "X#Y", "X)", "X+", "XA",
                                            "Y", "1",  "A",   "X(", "W&"};
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const SymMatrix m = random_matrix(rng, 2 + round % 3, false, [&] {
            std::string name = names[rng() % names.size()];
            if (name == "X+") name = "X&";  // "+" cannot stand in a name
            return name;
        });
        EXPECT_EQ(tarvel::fast_determinant(m, false), plain_det(m, false)) << "round " << round;
    }
}

TEST(FastDet, NamesOfEveryLengthAroundAMachineWord) {
    // Bodies are written a factor per word where the name and its "*" fit in
    // eight bytes: names of 1 to 17 characters, mixed in one body, repeated
    // terms (written as copies) and a lone unity term.
    std::vector<std::string> names;
    for (std::size_t len = 1; len <= 17; ++len)
        names.push_back("G" + std::string(len - 1, static_cast<char>('A' + len % 26)));
    std::mt19937 rng(2026);
    for (int round = 0; round < 60; ++round) {
        const SymMatrix m = random_matrix(rng, 1 + round % 4, true, [&]() -> std::string {
            if (rng() % 9 == 0) return "1";
            return names[rng() % names.size()];
        });
        EXPECT_EQ(tarvel::fast_determinant(m, false), plain_det(m, false)) << "round " << round;
    }
}

// A body that starts with "1" and goes on ("10", "12", "1*G1") is unity
// inside the reference's products but stands written when the rest of its
// transversal is unity too; the last one multiplied (the entry with the most
// terms, then the rightmost column) is the one that stands.
TEST(FastDet, BodiesStartingWithOneFollowTheReference) {
    struct Case {
        const char* what;
        SymMatrix y;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // 1 * (10 + G1): "+1" comes first (fewer terms), so "+10+G1" is copied whole
        {"hand-edited entry beside a unit entry", {{"+10+G1", "+0"}, {"+0", "+1"}}, "+G1+10"},
        // equal term counts: the right-hand column is multiplied last and stands
        {"two numbers on the diagonal", {{"+10", "+0"}, {"+0", "+12"}}, "+12"},
        {"two numbers, other order", {{"+12", "+0"}, {"+0", "+10"}}, "+10"},
        // beside a symbol the number is unity
        {"number times symbols", {{"+10", "+A"}, {"+B", "+C+D"}}, "+D+C-B*A"},
        {"unit factor written in front", {{"+1*G", "+0"}, {"+0", "+A+B"}}, "+B+A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reference(c.y, false), c.expected) << c.what << " (reference)";
        EXPECT_EQ(tarvel::fast_determinant(c.y, false), c.expected) << c.what;
    }
    // random matrices of symbols, "1" and such bodies, with and without k
    const std::vector<std::string> names = {"G1",   "A",  "1",    "10",  "12",
                                            "1*G1", "kA", "B*kC", "1*kB"};
    std::mt19937 rng(11);
    for (int round = 0; round < 150; ++round) {
        const std::size_t n = 2 + round % 4;
        const bool ea = round % 3 == 0;
        SymMatrix m(n, std::vector<std::string>(n, "+0"));
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) {
                if (rng() % 3 == 0 && r != c) continue;
                std::string e;
                for (unsigned t = 0; t < 1 + rng() % 3; ++t)
                    e += (rng() % 2 ? "+" : "-") + names[rng() % names.size()];
                m[r][c] = e;
            }
        EXPECT_EQ(tarvel::fast_determinant(m, ea), reference(m, ea)) << "round " << round;
    }
}

// Random sparse symbolic matrices: sizes 1 to 9, entries of 0 to 4 terms.
struct RandomMatrices {
    std::mt19937 rng;
    explicit RandomMatrices(unsigned seed) : rng(seed) {}

    std::string term(bool with_k) {
        static const std::vector<std::string> plain = {"G1",  "G2", "sC1",      "sC2",   "GM",
                                                       "GPI", "1",  "sCMU*GPI", "G1*G2", "S"};
        static const std::vector<std::string> ks = {"k1", "k2", "kX", "k1*G1", "sC1*k2"};
        std::string s = rng() % 2 ? "+" : "-";
        if (with_k && rng() % 3 == 0) return s + ks[rng() % ks.size()];
        return s + plain[rng() % plain.size()];
    }

    std::string entry(bool with_k) {
        const unsigned count = rng() % 5;
        if (count == 0) return rng() % 2 ? "+0" : "-0";
        std::string e;
        for (unsigned i = 0; i < count; ++i) {
            std::string t = term(with_k);
            e += t;
            if (rng() % 4 == 0) e += t;                                        // repeated term
            if (rng() % 5 == 0) e += (t[0] == '+' ? "-" : "+") + t.substr(1);  // cancelling partner
        }
        return e;
    }

    // Raw products of the expansion: the permanent of the term counts.
    static double raw_products(const SymMatrix& y) {
        const std::size_t n = y.size();
        std::vector<double> f(std::size_t(1) << n, 0.0);
        f[0] = 1;
        for (std::size_t mask = 0; mask < f.size(); ++mask) {
            if (f[mask] == 0) continue;
            const std::size_t c = static_cast<std::size_t>(__builtin_popcountll(mask));
            if (c == n) continue;
            for (std::size_t r = 0; r < n; ++r)
                if (!(mask >> r & 1) && !zero_text(y[r][c]))
                    f[mask | (std::size_t(1) << r)] +=
                        f[mask] *
                        static_cast<double>(count_of(y[r][c], '+') + count_of(y[r][c], '-'));
        }
        return f.back();
    }

    // Sparse enough that the text expansion stays within a few thousand
    // products.
    SymMatrix matrix(std::size_t n, bool with_k) {
        for (;;) {
            SymMatrix y(n, std::vector<std::string>(n, "+0"));
            const unsigned density = 15 + rng() % (n <= 5 ? 60 : 30);
            for (std::size_t r = 0; r < n; ++r)
                for (std::size_t c = 0; c < n; ++c)
                    if (r == c || rng() % 100 < density) y[r][c] = entry(with_k);
            if (raw_products(y) <= 4000) return y;
        }
    }

    std::vector<std::string> source(std::size_t n) {
        std::vector<std::string> s(n, "+0");
        for (std::size_t r = 0; r < n; ++r)
            if (rng() % 3 == 0) s[r] = rng() % 4 ? "+1" : "+1+G1-G1";
        return s;
    }
};

TEST(FastDet, RandomMatricesMatchThePlainExpansion) {
    RandomMatrices gen(20261216);
    int checked = 0;
    for (std::size_t n = 1; n <= 9; ++n) {
        const int rounds = n <= 6 ? 40 : (n == 7 ? 12 : 4);
        for (int round = 0; round < rounds; ++round) {
            for (bool ea : {false, true}) {
                const SymMatrix y = gen.matrix(n, true);
                const std::string expected = plain_det(y, ea);
                ASSERT_EQ(tarvel::fast_determinant(y, ea), expected)
                    << "n=" << n << " round " << round << " ea " << ea;
                ++checked;
                // the other paths: 128-bit coefficients, terms as id lists
                tarvel::FastDetOptions other;
                other.wide_coefficients = round % 2 == 0;
                other.packed_terms = false;
                EXPECT_EQ(tarvel::fast_determinant(y, ea, other, nullptr), expected);
                if (round % 3 == 0) {
                    other.packed_terms = true;
                    other.wide_coefficients = true;
                    EXPECT_EQ(tarvel::fast_determinant(y, ea, other, nullptr), expected);
                }
            }
        }
    }
    EXPECT_GT(checked, 300);
}

TEST(FastDet, TermsSpanningSeveralWords) {
    // Two hundred symbols take eight bits a factor, so eight factors fill a
    // word: products of nine columns of two-factor terms span three words.
    std::mt19937 rng(31);
    for (int round = 0; round < 30; ++round) {
        const std::size_t n = 6 + round % 4;
        SymMatrix y(n, std::vector<std::string>(n, "+0"));
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) {
                if (r != c && rng() % 100 >= 30) continue;
                std::string e;
                for (unsigned t = 0; t < 1 + rng() % 2; ++t) {
                    e += rng() % 2 ? "+" : "-";
                    e += "Y" + std::to_string(rng() % 200);
                    if (rng() % 2) e += "*Z" + std::to_string(rng() % 200);
                }
                y[r][c] = e;
            }
        tarvel::FastDetOptions lists;
        lists.packed_terms = false;
        const std::string expected = plain_det(y, false);
        EXPECT_EQ(tarvel::fast_determinant(y, false), expected) << "round " << round;
        EXPECT_EQ(tarvel::fast_determinant(y, false, lists, nullptr), expected)
            << "round " << round;
    }
}

TEST(FastDet, RandomDenominatorAndEveryNumerator) {
    RandomMatrices gen(99);
    for (std::size_t n = 2; n <= 7; ++n) {
        for (int round = 0; round < 3; ++round) {
            for (bool ea : {false, true}) {
                const SymMatrix y = gen.matrix(n, ea);
                const auto source = gen.source(n);
                EXPECT_EQ(tarvel::fast_determinant(y, ea), reference(y, ea));
                for (std::size_t k = 0; k < n; ++k) {
                    const SymMatrix yk = with_column(y, k, source);
                    EXPECT_EQ(tarvel::fast_determinant(yk, ea), reference(yk, ea))
                        << "n=" << n << " numerator " << k;
                }
            }
        }
    }
}

TEST(FastDet, ReferenceExpansionMatchesThePlainOne) {
    RandomMatrices gen(4242);
    for (std::size_t n = 1; n <= 6; ++n)
        for (int round = 0; round < 10; ++round)
            for (bool ea : {false, true}) {
                const SymMatrix y = gen.matrix(n, true);
                EXPECT_EQ(reference(y, ea), plain_det(y, ea)) << "n=" << n;
            }
}

TEST(FastDet, RowExchangeNegatesEveryTerm) {
    RandomMatrices gen(5);
    for (int round = 0; round < 10; ++round) {
        SymMatrix y = gen.matrix(6, false);
        std::string d = tarvel::fast_determinant(y, false);
        std::swap(y[1], y[4]);
        std::string e = tarvel::fast_determinant(y, false);
        if (d == "+0") {
            EXPECT_EQ(e, "+0");
            continue;
        }
        for (char& ch : d) ch = ch == '+' ? '-' : ch == '-' ? '+' : ch;
        EXPECT_EQ(e, d);
    }
}

// A ladder of conductances: the determinant of the tridiagonal nodal matrix
// is a continuant whose term count is a Fibonacci number.
SymMatrix conductance_ladder(std::size_t n) {
    SymMatrix y(n, std::vector<std::string>(n, "+0"));
    for (std::size_t i = 0; i < n; ++i) {
        y[i][i] = "+G" + std::to_string(i + 1) + "+H" + std::to_string(i + 1);
        if (i + 1 < n) {
            y[i][i] += "+G" + std::to_string(i + 2);
            y[i][i + 1] = y[i + 1][i] = "-G" + std::to_string(i + 2);
        }
    }
    return y;
}

TEST(FastDet, CountingMatchesTheWrittenResult) {
    RandomMatrices gen(777);
    for (std::size_t n = 2; n <= 8; ++n)
        for (int round = 0; round < 6; ++round)
            for (bool ea : {false, true}) {
                const SymMatrix y = gen.matrix(n, true);
                tarvel::FastDetStats full, counted;
                const std::string d = tarvel::fast_determinant(y, ea, {}, &full);
                tarvel::FastDetOptions count;
                count.count_only = true;
                EXPECT_EQ(tarvel::fast_determinant(y, ea, count, &counted), "");
                EXPECT_EQ(counted.characters, d.size()) << d;
                EXPECT_EQ(counted.terms, d == "+0" ? 0u
                                                   : static_cast<std::size_t>(std::count_if(
                                                         d.begin(), d.end(), [](char c) {
                                                             return c == '+' || c == '-';
                                                         })));
                EXPECT_EQ(counted.bodies, full.bodies);
            }
}

TEST(FastDet, LadderTermCountsAreFibonacci) {
    // shunt H_i from every node, series G_i between nodes i-1 and i: the
    // trees of the ladder number F(2n+1)
    std::vector<std::size_t> fib = {1, 1};
    while (fib.size() < 40) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
    for (std::size_t n : {3u, 6u, 10u}) {
        tarvel::FastDetStats stats;
        const std::string d = tarvel::fast_determinant(conductance_ladder(n), false, {}, &stats);
        EXPECT_EQ(stats.terms, fib[2 * n]) << n;
        EXPECT_EQ(static_cast<std::size_t>(std::count(d.begin(), d.end(), '+')), fib[2 * n]);
        EXPECT_EQ(d.find('-'), std::string::npos);
        if (n <= 6) {
            EXPECT_EQ(d, reference(conductance_ladder(n), false));
        }
    }
}

TEST(FastDet, CoefficientOverflowIsCaught) {
    // 32 columns of +A+A+A+A give a minor with the coefficient 4^32 = 2^64;
    // the last two columns are equal, so the determinant is zero.
    const std::size_t blocks = 32, n = blocks + 2;
    SymMatrix y(n, std::vector<std::string>(n, "+0"));
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::string a = "+A" + std::to_string(i);
        y[i][i] = a + a + a + a;
    }
    y[blocks][blocks] = y[blocks][blocks + 1] = "+P";
    y[blocks + 1][blocks] = y[blocks + 1][blocks + 1] = "+Q";
    tarvel::FastDetStats stats;
    EXPECT_EQ(tarvel::fast_determinant(y, false, {}, &stats), "+0");
    EXPECT_TRUE(stats.wide_coefficients);

    // 2^64 copies of one term cannot be written: out of memory
    y[blocks][blocks + 1] = "+0";
    try {
        tarvel::fast_determinant(y, false);
        ADD_FAILURE() << "no failure";
    } catch (const tarvel::Fatal& f) {
        EXPECT_EQ(f.message, "\n\nOut of memory. (RAD2 : mem_check)\n");
    }
    // a moderate multiplicity is written out in full
    SymMatrix small = {{"+A+A+A", "+0"}, {"+0", "-B-B"}};
    EXPECT_EQ(tarvel::fast_determinant(small, false), "-B*A-B*A-B*A-B*A-B*A-B*A");
}

TEST(FastDet, MemoryLimitEndsWithTheMessage) {
    tarvel::FastDetOptions tight;
    tight.memory_limit = 64 * 1024;
    try {
        tarvel::fast_determinant(conductance_ladder(12), false, tight, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const tarvel::Fatal& f) {
        EXPECT_EQ(f.message, "\n\nOut of memory. (RAD2 : mem_check)\n");
    }
    tarvel::FastDetStats stats;
    tarvel::fast_determinant(conductance_ladder(12), false, {}, &stats);
    EXPECT_GT(stats.peak_bytes, tight.memory_limit);
}

TEST(FastDet, FactsGiveWayToTheTextUnderTheBudget) {
    // A budget the text alone fits still gives the text, without the facts
    // of its terms; with room for them they come too.
    const SymMatrix y = conductance_ladder(12);
    tarvel::FastDetStats plain_stats;
    const std::string text = tarvel::fast_determinant(y, false, {}, &plain_stats);
    tarvel::TermFacts facts;
    tarvel::FastDetOptions options;
    options.facts = &facts;
    options.factor_value = [](std::string_view) { return std::optional<double>(2.0); };
    tarvel::FastDetStats stats;
    EXPECT_EQ(tarvel::fast_determinant(y, false, options, &stats), text);
    EXPECT_TRUE(facts.has_values());
    ASSERT_GT(stats.peak_bytes, plain_stats.peak_bytes);  // the facts were counted
    options.memory_limit = plain_stats.peak_bytes;
    EXPECT_EQ(tarvel::fast_determinant(y, false, options, nullptr), text);
    EXPECT_EQ(facts.size(), 0u);
}

// Example circuits through the netlist reader and the loader: the
// denominator and every numerator agree with the transversal expansion.
using tarvel_test::load_circuit;
using tarvel_test::LoadedCircuit;

TEST(FastDet, ExampleCircuitsMatchTheReference) {
    const std::vector<std::pair<std::string, std::string>> circuits = {
        {"rc ladder",
         "LADDER\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\nR2 2 3 1K\nC2 3 0 1N\nR3 3 4 1K\nC3 4 0 "
         "1N\n.END\n"},
        {"sallen-key with finite gbp",
         "SK\nV1 1 0 AC 1\nR1 1 2 10K\nR2 2 3 10K\nC1 2 4 1N\nC2 3 0 1N\nXNOA1 3 4 4\n"
         "R3 4 5 10K\nR4 5 6 10K\nC3 5 7 1N\nC4 6 0 1N\nXNOA2 6 7 7\n.END\n"},
        {"sallen-key ideal",
         "SK\nV1 1 0 AC 1\nR1 1 2 10K\nR2 2 3 10K\nC1 2 4 1N\nC2 3 0 1N\nXOA1 3 4 4\n.END\n"},
        {"bipolar pair",
         "PAIR\nV1 1 0 AC 1\nRS1 1 2 1K\nRS2 3 0 1K\nQH1 4 2 5\nQH2 6 3 5\nRC1 4 0 10K\n"
         "RC2 6 0 10K\nRE 5 0 20K\n.END\n"},
        {"mos stage",
         "CS\nV1 1 0 AC 1\nRG 1 2 1K\nMH1 3 2 4 0\nRD 3 0 10K\nRS 4 0 1K\nCL 3 0 1P\n.END\n"},
        {"inverting amplifier with a controlled source",
         "INV\nV1 1 0 AC 1\nR1 1 2 1K\nR2 2 3 10K\nXNOA1 0 2 3\nG1 4 0 3 0\nRL 4 0 1K\n.END\n"},
    };
    for (const auto& [what, netlist] : circuits) {
        const LoadedCircuit c = load_circuit(netlist);
        const std::size_t n = c.y.size();
        ASSERT_GT(n, 1u) << what;
        EXPECT_EQ(tarvel::fast_determinant(c.y, c.error_analysis), reference(c.y, c.error_analysis))
            << what;
        for (std::size_t k = 0; k < n; ++k) {
            const SymMatrix yk = with_column(c.y, k, c.source);
            EXPECT_EQ(tarvel::fast_determinant(yk, c.error_analysis),
                      reference(yk, c.error_analysis))
                << what << ", numerator " << k;
        }
    }
}

}  // namespace
