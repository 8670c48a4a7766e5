// Random small expressions checked against an independent polynomial model:
// a map from the sorted factor list of a body to its integer coefficient.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "algebra_test_util.h"

using namespace tarvel;
using namespace algebra_test;

namespace {

using Poly = std::map<std::string, long, std::greater<>>;  // body -> coefficient

const std::vector<std::string> symbols = {"GO", "GPI", "G1", "sC1", "sCMU", "kA", "kB", "A#", "B"};

// Sorting in descending byte order gives every ordering of the same factors one key. For example,
// {GO, B, sC1} becomes "sC1*GO*B", because 's' > 'G' > 'B'.
std::string canonical_body(std::vector<std::string> f) {
    std::sort(f.begin(), f.end(), std::greater<>());
    std::string b;
    for (const auto& x : f) b += (b.empty() ? "" : "*") + x;
    return b;
}

struct Term {
    bool minus;
    std::vector<std::string> factors;
};

// Terms carry no coefficients, so a repeated term is written out again, and each term gets an
// explicit sign.
std::string text(const std::vector<Term>& e) {
    std::string s;
    for (const auto& t : e) {
        s += t.minus ? "-" : "+";
        for (std::size_t i = 0; i < t.factors.size(); ++i) s += (i ? "*" : "") + t.factors[i];
    }
    return s;
}

Poly model(const std::vector<Term>& e) {
    Poly p;
    for (const auto& t : e) p[canonical_body(t.factors)] += t.minus ? -1 : 1;
    return p;
}

// With truncate set, a pair is skipped when both terms have a factor containing 'k' anywhere. The
// product's sign is minus exactly when the two signs differ.
Poly product(const std::vector<Term>& a, const std::vector<Term>& b, bool truncate) {
    Poly p;
    for (const auto& t : a)
        for (const auto& u : b) {
            auto has_k = [](const Term& x) {
                for (const auto& f : x.factors)
                    if (f.find('k') != std::string::npos) return true;
                return false;
            };
            if (truncate && has_k(t) && has_k(u)) continue;
            std::vector<std::string> f = t.factors;
            f.insert(f.end(), u.factors.begin(), u.factors.end());
            p[canonical_body(f)] += (t.minus != u.minus) ? -1 : 1;
        }
    return p;
}

// The canonical text of a polynomial: bodies in descending order, each
// written |c| times with its sign; zero becomes "+0".
std::string canonical_text(const Poly& p) {
    // Because Poly is ordered by std::greater, iteration visits bodies in descending order. For
    // example, {GO: 2, B: -1} gives "+GO+GO-B", and a zero coefficient writes nothing.
    std::string s;
    for (const auto& [body, c] : p)
        for (long i = 0; i < std::abs(c); ++i) s += (c < 0 ? "-" : "+") + body;
    return s.empty() ? "+0" : s;
}

std::vector<Term> random_expr(std::mt19937& rng) {
    std::uniform_int_distribution<int> nterms(1, 6), nfac(1, 3), pick(0, int(symbols.size()) - 1),
        coin(0, 1);
    std::vector<Term> e;
    int n = nterms(rng);
    for (int i = 0; i < n; ++i) {
        Term t{coin(rng) == 1, {}};
        int m = nfac(rng);
        for (int j = 0; j < m; ++j) t.factors.push_back(symbols[pick(rng)]);
        e.push_back(t);
        // Repeat or oppose a term now and then so that cancellation happens.
        if (coin(rng) && coin(rng)) {
            Term v = t;
            v.minus = coin(rng);
            std::shuffle(v.factors.begin(), v.factors.end(), rng);
            e.push_back(v);
        }
    }
    std::shuffle(e.begin(), e.end(), rng);
    return e;
}

}  // namespace

TEST(AlgebraProperty, ReduceAndMultiplyAgreeWithPolynomialModel) {
    // A fixed seed keeps the 600 rounds the same on every run.
    std::mt19937 rng(20261216);
    for (int round = 0; round < 600; ++round) {
        const auto ea = random_expr(rng), eb = random_expr(rng);
        const std::string a = text(ea), b = text(eb);
        SCOPED_TRACE("a = " + a + ", b = " + b);

        EXPECT_EQ(reduced(rad2, a), canonical_text(model(ea)));
        // Addition must not depend on operand order in RAD2 or the ZUZ3 form.
        EXPECT_EQ(add_expr(rad2, a, b), add_expr(rad2, b, a));
        EXPECT_EQ(add_expr(zuz3, a, b), add_expr(zuz3, b, a));

        Poly sum = model(ea);
        for (const auto& [body, c] : model(eb)) sum[body] += c;
        std::erase_if(sum, [](const auto& kv) { return kv.second == 0; });
        EXPECT_EQ(add_expr(rad2, a, b), canonical_text(sum));

        const std::string want = [&] {
            Poly p = product(ea, eb, false);
            std::erase_if(p, [](const auto& kv) { return kv.second == 0; });
            return canonical_text(p);
        }();
        // Unreduced term order differs between contexts, but every context and both operand orders
        // must reduce to the same canonical product.
        for (const auto& ctx : {rad2, zuz3, dod4}) {
            EXPECT_EQ(reduced(ctx, multiply(ctx, a, b)), want);
            EXPECT_EQ(reduced(ctx, multiply(ctx, b, a)), want);
        }
        Poly t = product(ea, eb, true);
        std::erase_if(t, [](const auto& kv) { return kv.second == 0; });
        // The truncating context drops every pair in which both terms contain a k factor.
        EXPECT_EQ(reduced(rad2_err, multiply(rad2_err, a, b)), canonical_text(t));
        EXPECT_EQ(reduced(rad2_err, multiply(rad2_err, b, a)), canonical_text(t));

        // The common factor product times the cofactor is the expression.
        std::string x = reduced(rad2, a), cf;
        // A zero result is skipped. An empty common factor stands for +1 when multiplied back.
        if (!is_zero(x)) {
            const std::string before = x;
            common_factor(rad2, x, cf);
            EXPECT_EQ(reduced(rad2, multiply(rad2, x, cf.empty() ? "+1" : cf)), before);
        }
    }
}
