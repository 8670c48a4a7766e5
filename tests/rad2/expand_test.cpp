// Determinant expansion by transversals and Cramer's rule.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/reference.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "support/scripted_console.h"

namespace {

using tarvel::AlgebraContext;
using Matrix = std::vector<std::vector<std::string>>;

// The second field switches on truncation: products in this context drop every term that is second
// order in k, as the truncation test below shows.
const AlgebraContext plain{tarvel::Stage::rad2, false};
const AlgebraContext truncating{tarvel::Stage::rad2, true};

// Takes its argument by value and returns the canonical form, so expected results can be written
// in any term order and still compare equal to the reference expansion.
std::string reduced(std::string s, const AlgebraContext& ctx = plain) {
    tarvel::reduce(ctx, s);
    return s;
}

TEST(ExpandDet, OneByOneIsTheEntryReduced) {
    // The reference expansion reduces even a single entry, so the terms of "+G1+G2" come back
    // reordered and "+GO-GO" cancels to "+0".
    EXPECT_EQ(tarvel::expand_det_reference(plain, {{"+G1+G2"}}), "+G2+G1");
    EXPECT_EQ(tarvel::expand_det_reference(plain, {{"+GO-GO"}}), "+0");
    EXPECT_EQ(tarvel::expand_det_reference(plain, {{"+0"}}), "+0");
}

TEST(ExpandDet, TwoByTwoProductsInOrderBeforeReduction) {
    // a*d for rows (1,2), then -b*c for rows (2,1); each product takes the
    // later entry's factors first only when it has fewer terms.
    EXPECT_EQ(tarvel::expand_det(plain, {{"+A", "+B"}, {"+C", "+D"}}), "+A*D-C*B");
    EXPECT_EQ(tarvel::expand_det(plain, {{"+A1+A2", "+B"}, {"+C", "+D"}}), "+D*A1+D*A2-C*B");
    // The second product is -(-1)*(+1) = +1, and unit factors vanish from a product, so only "+1"
    // is left of it.
    EXPECT_EQ(tarvel::expand_det(plain, {{"-A", "+1"}, {"-1", "+D"}}), "-A*D+1");
    // The reference form reduces the raw products, which reorders the factors of the first one to
    // D*A.
    EXPECT_EQ(tarvel::expand_det_reference(plain, {{"+A", "+B"}, {"+C", "+D"}}), "+D*A-C*B");
}

TEST(ExpandDet, ZeroRowOrColumnGivesZero) {
    // Column 1 holds only zeros, so there is no transversal at all: the raw expansion is empty
    // while the reference form gives "+0".
    EXPECT_EQ(tarvel::expand_det(plain, {{"+A", "+0"}, {"+C", "+0"}}), "");
    EXPECT_EQ(tarvel::expand_det_reference(plain, {{"+A", "+0"}, {"+C", "+0"}}), "+0");
    EXPECT_EQ(tarvel::expand_det_reference(
                  plain, {{"+A", "+B", "+E"}, {"+0", "+0", "+0"}, {"+C", "+D", "+F"}}),
              "+0");
    // Singular without a zero line: the products cancel in the reduction.
    EXPECT_EQ(tarvel::expand_det_reference(plain, {{"+A", "+B"}, {"+A", "+B"}}), "+0");
}

TEST(ExpandDet, UpperTriangularIsTheDiagonalProduct) {
    Matrix y = {{"+A", "+B", "+C", "-E"},
                {"+0", "+D", "+F", "+G"},
                {"+0", "+0", "+H+J", "+K"},
                {"+0", "+0", "+0", "-L"}};
    // Only the diagonal avoids every zero below it, and its entry "+H+J" splits that one product
    // into two terms.
    std::string raw = tarvel::expand_det(plain, y);
    EXPECT_EQ(tarvel::count_terms(raw), 2u);  // one transversal, the diagonal
    EXPECT_EQ(tarvel::expand_det_reference(plain, y), reduced("-A*D*H*L-A*D*J*L"));
}

TEST(ExpandDet, RowExchangeFlipsEverySign) {
    Matrix y = {{"+G1+sC1", "-G1", "+0"}, {"-G1", "+G1+G2+sC2", "-G2"}, {"+GM", "-G2", "+G2+GL"}};
    std::string det = tarvel::expand_det_reference(plain, y);
    ASSERT_NE(det, "+0");
    // Exchanging rows 0 and 2 is one transposition, so after negation the determinant must match
    // the original.
    std::swap(y[0], y[2]);
    std::string swapped = tarvel::expand_det_reference(plain, y);
    tarvel::negate(swapped);
    EXPECT_EQ(swapped, det);
}

TEST(ExpandDet, TruncationDropsSecondOrderInK) {
    Matrix y = {{"+kX1", "+G1"}, {"+G2", "+kX2"}};
    EXPECT_EQ(tarvel::expand_det_reference(plain, y), "+kX2*kX1-G2*G1");
    // Two entries made only of k terms: the permutation adds nothing.
    EXPECT_EQ(tarvel::expand_det(truncating, y), "-G2*G1");
    // Entries that are not pure k: multiply drops only the pairs of k terms.
    Matrix mixed = {{"+kX1+G3", "+G1"}, {"+G2", "+kX2"}};
    // Under truncation the kX2*kX1 product is dropped, while kX2*G3, which has only one k factor,
    // stays.
    EXPECT_EQ(tarvel::expand_det_reference(truncating, mixed), reduced("+kX2*G3-G2*G1"));
    EXPECT_EQ(tarvel::expand_det_reference(plain, mixed), reduced("+kX2*kX1+kX2*G3-G2*G1"));
    // First-order terms survive.
    Matrix first = {{"+kX1", "+G1"}, {"+G2", "+G3"}};
    EXPECT_EQ(tarvel::expand_det_reference(truncating, first), reduced("+kX1*G3-G1*G2"));
}

// ---- property: the expansion equals a plain cofactor expansion ----------

struct PlainTerm {
    // A sign, the factors and a count of k-carrying parts make up a term kept outside the engine's
    // string form, so the check below does not rely on the code under test.
    bool negative = false;
    std::vector<std::string> factors;  // empty: the unit term
    int k_parts = 0;                   // how many multiplied terms carried a k
};
using PlainSum = std::vector<PlainTerm>;

// Splits at each sign after the first character, e.g. "-G1*kX2+1" gives {negative, [G1, kX2], 1 k
// part} and {positive, no factors, 0}; "+0", "-0" and "" all give the empty sum, which stands for
// zero.
PlainSum parse_sum(const std::string& e) {
    PlainSum out;
    if (e == "+0" || e == "-0" || e.empty()) return out;
    size_t pos = 0;
    while (pos < e.size()) {
        size_t next = e.find_first_of("+-", pos + 1);
        std::string term =
            e.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        PlainTerm t;
        t.negative = term[0] == '-';
        std::string body = term.substr(1);
        if (body != "1") {
            size_t p = 0, star;
            while ((star = body.find('*', p)) != std::string::npos) {
                t.factors.push_back(body.substr(p, star - p));
                p = star + 1;
            }
            t.factors.push_back(body.substr(p));
        }
        // A term counts as one k part if any of its characters is a k; entries here are single
        // symbols, so this never undercounts.
        t.k_parts = term.find('k') != std::string::npos ? 1 : 0;
        out.push_back(t);
        pos = next == std::string::npos ? e.size() : next;
    }
    return out;
}

// Every pair of terms is multiplied: the sign is the XOR of the two signs, the factor lists are
// joined, and under truncation a product with two or more k parts is left out.
PlainSum times(const PlainSum& a, const PlainSum& b, bool truncate) {
    PlainSum out;
    for (const auto& t : a)
        for (const auto& u : b) {
            PlainTerm p{t.negative != u.negative, t.factors, t.k_parts + u.k_parts};
            p.factors.insert(p.factors.end(), u.factors.begin(), u.factors.end());
            if (truncate && p.k_parts >= 2) continue;  // second order in k
            out.push_back(p);
        }
    return out;
}

// Laplace expansion along the first row.
PlainSum cofactor_det(const std::vector<std::vector<PlainSum>>& m, bool truncate) {
    // The result is left unreduced, and the truncation in times works on each partial product, so
    // k parts add up along the recursion.
    const size_t n = m.size();
    if (n == 1) return m[0][0];
    PlainSum total;
    for (size_t j = 0; j < n; ++j) {
        // A zero entry parses to the empty sum and adds nothing, so its minor is skipped.
        if (m[0][j].empty()) continue;
        std::vector<std::vector<PlainSum>> minor;
        for (size_t i = 1; i < n; ++i) {
            std::vector<PlainSum> row;
            for (size_t c = 0; c < n; ++c)
                if (c != j) row.push_back(m[i][c]);
            minor.push_back(row);
        }
        PlainSum part = times(m[0][j], cofactor_det(minor, truncate), truncate);
        // Odd columns of the first row take the cofactor sign (-1)^j.
        if (j % 2)
            for (auto& t : part) t.negative = !t.negative;
        total.insert(total.end(), part.begin(), part.end());
    }
    return total;
}

std::string render(const PlainSum& s) {
    std::string out;
    for (const auto& t : s) {
        out += t.negative ? '-' : '+';
        // A term with no factors is the unit term and prints as "1".
        if (t.factors.empty()) out += '1';
        for (size_t i = 0; i < t.factors.size(); ++i) out += (i ? "*" : "") + t.factors[i];
    }
    return out;
}

TEST(ExpandDet, MatchesPlainCofactorExpansionOnRandomSparseMatrices) {
    const std::vector<std::string> symbols = {"G1",  "G2",  "GM",  "sC1", "sC2",
                                              "GPI", "kX1", "kX2", "1"};
    std::mt19937 gen(20261216);
    for (int trial = 0; trial < 300; ++trial) {
        // The sizes cycle through 1 to 6, and every third trial uses the truncating context.
        const size_t n = 1 + trial % 6;
        const bool truncate = trial % 3 == 0;
        const AlgebraContext& ctx = truncate ? truncating : plain;
        Matrix y(n, std::vector<std::string>(n));
        std::vector<std::vector<PlainSum>> m(n, std::vector<PlainSum>(n));
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < n; ++c) {
                std::string e;
                // About half of the entries are zero; the rest have one to three terms, each
                // negative with probability one third.
                int terms = gen() % 2 ? 0 : 1 + static_cast<int>(gen() % 3);
                for (int t = 0; t < terms; ++t)
                    e += std::string(gen() % 3 ? "+" : "-") + symbols[gen() % symbols.size()];
                // Each entry is reduced first, so the engine and the plain expansion start from
                // the same canonical entries.
                y[i][c] = reduced(e, ctx);
                m[i][c] = parse_sum(y[i][c]);
            }
        std::string want = render(cofactor_det(m, truncate));
        tarvel::reduce(ctx, want);
        ASSERT_EQ(tarvel::expand_det_reference(ctx, y), want) << "trial " << trial << " n " << n;
    }
}

// ---- Cramer's rule on the run state ------------------------------------

tarvel::rad2::Rad2 system_of(const Matrix& y, const std::vector<std::string>& source) {
    // Sizes the state for n unknowns and then copies the admittance rows into Y and the source
    // column into I.
    tarvel::rad2::Rad2 r;
    tarvel::rad2::alloc_matrix(r, y.size());
    for (size_t i = 0; i < y.size(); ++i) {
        r.I[i] = source[i];
        for (size_t c = 0; c < y.size(); ++c) {
            r.Y[i][c] = y[i][c];
        }
    }
    return r;
}

TEST(CramerDet, NumeratorsExchangeAColumnAndRestoreIt) {
    // -G1 V1 + (G1 + sC1) V2 = 0, V1 = 1: V2 = G1 / (G1 + sC1).
    Matrix y = {{"-G1", "+sC1+G1"}, {"+1", "+0"}};
    auto r = system_of(y, {"+0", "+1"});
    tarvel_test::MemoryFile data;
    r.data = tarvel::borrow_stream(data.get());

    // Slot -1 is the determinant of Y. For slot k column k is replaced by I, e.g. slot 1 gives
    // det[[-G1,+0],[+1,+0+1]] = -G1.
    EXPECT_EQ(tarvel::rad2::cramer_det(r, -1), "-sC1-G1");
    EXPECT_EQ(tarvel::rad2::cramer_det(r, 1), "-G1");
    EXPECT_EQ(tarvel::rad2::cramer_det(r, 0), "-sC1-G1");
    // The exchanged column has to be put back, since later slots and the denominator use the same
    // Y and I.
    EXPECT_EQ(r.Y, y);
    EXPECT_EQ(r.I, (std::vector<std::string>{"+0", "+1"}));
    // Formed once: asking again neither expands nor records anything.
    EXPECT_EQ(tarvel::rad2::cramer_det(r, 1), "-G1");
    // Only the three first requests are recorded, each as a header line and then the expression;
    // the repeated slot 1 adds nothing.
    EXPECT_EQ(data.text(), "-1 7\n-sC1-G1\n1 3\n-G1\n0 7\n-sC1-G1\n");
    // Results are stored at slot + 1, so slot 1 lands at index 2 and index 3 is never formed.
    ASSERT_TRUE(r.result[2].has_value());
    EXPECT_EQ(*r.result[2], "-G1");
    EXPECT_FALSE(r.result[3].has_value());
}

TEST(CramerDet, OneUnknownNumeratorIsTheSource) {
    auto r = system_of({{"+G1+G2"}}, {"+IS1"});
    EXPECT_EQ(tarvel::rad2::cramer_det(r, 0), "+IS1");
    EXPECT_EQ(tarvel::rad2::cramer_det(r, -1), "+G2+G1");
}

TEST(CramerDet, DenominatorGoesToAPendingRequest) {
    auto r = system_of({{"+GO-GPI", "+0"}, {"+0", "+1"}}, {"+1", "+0"});
    tarvel_test::MemoryFile request, data;
    r.request = tarvel::borrow_stream(request.get());
    r.data = tarvel::borrow_stream(data.get());
    r.filter_request = true;
    tarvel::rad2::cramer_det(r, 0);  // a numerator is never labelled
    // A numerator writes nothing to the request stream.
    EXPECT_EQ(request.text(), "");
    tarvel::rad2::cramer_det(r, -1);
    tarvel::rad2::cramer_det(r, -1);
    // Two requests for the denominator produce a single labelled block, its terms following one
    // per line.
    EXPECT_EQ(request.text(), "Denominator:\n2\n-GPI\n+GO\n");
}

TEST(CramerDet, ErrorAnalysisRunTruncates) {
    auto r = system_of({{"+kX1", "+G1"}, {"+G2", "+kX2"}}, {"+1", "+0"});
    // Turning on error analysis in the run's own context is enough to make the expansion drop the
    // kX1*kX2 product.
    r.ctx.error_analysis = true;
    EXPECT_EQ(tarvel::rad2::cramer_det(r, -1), "-G2*G1");
}

}  // namespace
