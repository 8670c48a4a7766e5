// The one-pass forms of the algebra against their plain forms, on random
// text and on determinants the program computed: the canonical check against
// a full reduction, the one-pass common factor against the factor-by-factor
// one, cancellation against multiply-and-reduce, and the streaming printers
// against term-by-term copies through getterm.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "algebra/detail.h"
#include "algebra_test_util.h"
#include "support/real_results.h"

using namespace tarvel;
using namespace algebra_test;

namespace {

const AlgebraContext contexts[] = {rad2, zuz3, dod4};

// Names with a byte below '*' ('#') and a prefix of another name (G, GM)
// take the orderings where text and factor comparison part.
const std::vector<std::string> names = {"G", "GM", "GO", "G1", "sC1", "sC2", "kA", "A#", "B"};

struct Shape {
    double common = 0.3;  // chance that every term carries a drawn common product
    double unit = 0.05;   // chance of a unit term
    double odd = 0.02;    // chance of an empty factor or a "1" factor in a term
    double unsigned_first = 0.02;
};

std::string random_expr(std::mt19937& rng, const Shape& shape = {}) {
    std::uniform_int_distribution<int> terms(1, 7), factors(1, 4),
        pick(0, static_cast<int>(names.size()) - 1), copies(1, 3);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::string> common;
    if (u(rng) < shape.common)
        for (int i = factors(rng); i > 0; --i) common.push_back(names[pick(rng)]);
    std::string e;
    for (int t = terms(rng); t > 0; --t) {
        std::vector<std::string> f = common;
        if (u(rng) < shape.unit) {
            f = {"1"};
        } else {
            for (int i = factors(rng) - 1; i > 0; --i) f.push_back(names[pick(rng)]);
            if (u(rng) < shape.odd) f.push_back(u(rng) < 0.5 ? "" : "1");
            if (f.empty()) f.push_back(names[pick(rng)]);
        }
        std::shuffle(f.begin(), f.end(), rng);
        std::string term(1, u(rng) < 0.5 ? '+' : '-');
        for (std::size_t i = 0; i < f.size(); ++i) term += (i ? "*" : "") + f[i];
        for (int c = copies(rng); c > 0; --c) e += term;
    }
    if (u(rng) < shape.unsigned_first) e.erase(0, 1);
    return e;
}

std::string sorted_fully(const AlgebraContext& ctx, std::string s) {
    algebra_detail::reduce_by_sorting(ctx, s);
    return s;
}

// The straightforward cancellation: copies, the factor-by-factor common
// factor, products with the leftover factors, full reductions.
void plain_cancel(const AlgebraContext& ctx, std::string& num, std::string& den) {
    if (is_zero(num) || is_zero(den)) return;
    std::string n = num, d = den, cn, cd;
    algebra_detail::common_factor_stepwise(ctx, n, cn);
    algebra_detail::common_factor_stepwise(ctx, d, cd);
    if (cn.empty()) cn = "+1";
    if (cd.empty()) cd = "+1";
    cancel_pair(cn, cd);
    if (n == d) n = d = "+1";
    num = multiply(ctx, n, cn);
    algebra_detail::reduce_by_sorting(ctx, num);
    den = multiply(ctx, d, cd);
    algebra_detail::reduce_by_sorting(ctx, den);
}

// print_expr as a copy of each term through getterm and one library call per piece.
std::size_t plain_print(const AlgebraContext& ctx, std::FILE* out, const std::string& expr) {
    const bool variant = ctx.stage != Stage::rad2;
    const std::size_t n = count_terms(expr);
    std::string previous, term;
    std::size_t repeat = 0, column = 0, width = 0;
    if (!variant) std::fputc('\n', out);
    auto flush = [&] {
        if (!previous.empty()) {
            const std::size_t w = previous.size() + 5;
            if (column + w > 72) {
                std::fputc('\n', out);
                column = w;
            } else {
                column += w;
            }
            std::fprintf(out, " %c ", previous[0]);
            if (repeat > 0) std::fprintf(out, variant ? "%zu*" : "%2zu*", repeat + 1);
            std::fputs(previous.substr(1).c_str(), out);
            width += previous.size() + 2;
        }
    };
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n; ++i) {
        pos = getterm(ctx, expr, pos, term);
        if (term == previous) {
            ++repeat;
        } else {
            flush();
            previous.swap(term);
            repeat = 0;
        }
    }
    flush();
    if (!variant) std::fputc('\n', out);
    return width;
}

void plain_labelled(const AlgebraContext& ctx, std::FILE* out, const std::string& label,
                    const std::string& expr) {
    const std::size_t n = count_terms(expr);
    std::fprintf(out, "%s:\n%zu\n", label.c_str(), n);
    std::string term;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n; ++i) {
        pos = getterm(ctx, expr, pos, term);
        std::fprintf(out, "%s\n", term.c_str());
    }
}

// Every check of this file on one text (and a second one for the pairs).
void check_paths(const AlgebraContext& ctx, const std::string& x, const std::string& y,
                 const std::string& what) {
    SCOPED_TRACE(what + " [" + std::string(stage_name(ctx.stage)) + "] " + x.substr(0, 200) +
                 " / " + y.substr(0, 200));
    const std::string rx = sorted_fully(ctx, x);
    EXPECT_EQ(is_canonical(ctx, x), rx == x);
    EXPECT_EQ(reduced(ctx, x), rx);
    // Text without a sign in front reduces to text that is no canonical form.
    const bool signed_text = !x.empty() && (x[0] == '+' || x[0] == '-');
    if (signed_text) {
        EXPECT_TRUE(is_canonical(ctx, rx));
    }

    for (const std::string* e : {&x, &rx}) {
        std::string a = *e, b = *e, ca = "?", cb = "?";
        common_factor(ctx, a, ca);
        algebra_detail::common_factor_stepwise(ctx, b, cb);
        EXPECT_EQ(ca, cb) << "common factor of " << *e;
        EXPECT_EQ(a, b) << "cofactor of " << *e;
        // The read-only check: nothing to take out but perhaps the sign.
        bool negative = false;
        if (no_common_factor(*e, negative)) {
            std::string n = *e;
            if (negative) negate(n);
            EXPECT_EQ(cb, negative ? "-1" : "") << "no common factor in " << *e;
            EXPECT_EQ(b, n) << "no common factor in " << *e;
        }
    }

    std::string pn = x, pd = y, fn = x, fd = y;
    plain_cancel(ctx, pn, pd);
    cancel_common(ctx, fn, fd);
    EXPECT_EQ(fn, pn);
    EXPECT_EQ(fd, pd);
    const std::string ry = sorted_fully(ctx, y);
    if (is_canonical(ctx, rx) && is_canonical(ctx, ry)) {
        std::string rn = rx, rd = ry, qn = rx, qd = ry;
        plain_cancel(ctx, rn, rd);
        cancel_common(ctx, qn, qd, true);
        EXPECT_EQ(qn, rn);
        EXPECT_EQ(qd, rd);
        // Sides borrowed from their owner: the same texts, and a side still
        // shared afterwards is its owner's text (perhaps negated), untouched.
        SharedText sn = SharedText::borrow(rx), sd = SharedText::borrow(ry);
        cancel_common(ctx, sn, sd, true);
        EXPECT_EQ(sn.text(), rn);
        EXPECT_EQ(sd.text(), rd);
        for (const SharedText* side : {&sn, &sd})
            if (side->shared()) {
                EXPECT_EQ(side->changes(), 0u);
            }
    }
    {
        SharedText sn = SharedText::borrow(x), sd = SharedText::borrow(y);
        cancel_common(ctx, sn, sd);
        EXPECT_EQ(sn.text(), pn);
        EXPECT_EQ(sd.text(), pd);
    }
    if (signed_text) {
        // Printed negated as the negated text prints.
        std::string n = x;
        negate(n);
        EXPECT_EQ(captured([&](std::FILE* out) {
                      TermPrinter printer(ctx, out, true);
                      for (std::size_t pos = 0; pos < x.size();) {
                          const std::size_t end = term_end(x, pos);
                          printer.add(std::string_view(x).substr(pos, end - pos));
                          pos = end;
                      }
                      printer.finish();
                  }),
                  captured([&](std::FILE* out) { print_expr(ctx, out, n); }));
    }

    std::size_t plain_width = 0, width = 0;
    EXPECT_EQ(captured([&](std::FILE* out) { width = print_expr(ctx, out, x); }),
              captured([&](std::FILE* out) { plain_width = plain_print(ctx, out, x); }));
    EXPECT_EQ(width, plain_width);
    EXPECT_EQ(captured([&](std::FILE* out) { write_labelled(ctx, out, "V2/V1", x); }),
              captured([&](std::FILE* out) { plain_labelled(ctx, out, "V2/V1", x); }));
}

}  // namespace

TEST(CanonicalPaths, RandomTextTakesThePlainPathsResults) {
    std::mt19937 rng(20261216);
    for (int i = 0; i < 3000; ++i) {
        const std::string x = random_expr(rng), y = random_expr(rng);
        for (const auto& ctx : contexts) check_paths(ctx, x, y, "random " + std::to_string(i));
    }
}

TEST(CanonicalPaths, EdgeTextsTakeThePlainPathsResults) {
    const std::vector<std::string> texts = {
        "+0",
        "-0",
        "",
        "+1",
        "-1",
        "+0+0",
        "+A+0",
        "+GM*GM*GO+GM*GM",
        "-GM*GO-GM*GPI",
        "-GO-GPI",
        "+GM*GO-GM*GO",
        "+GM*GO+GO*GM",
        "GM*GO+GM",
        "+GM**GO+GM",
        "+GM*+GM",
        "+1*GM+GM",
        "+A#*B+B*A#",
        "+B*A#+A#",
        "+GM*G-G*GO",
        "+G*GM+GM*G",
        "+sC1*sC1*G1+sC1*sC1",
        "+1+1+1",
        "-kA*G1-kA*G2",
    };
    for (const auto& x : texts)
        for (const auto& y : texts)
            for (const auto& ctx : contexts) check_paths(ctx, x, y, "edge");
}

TEST(CanonicalPaths, ComputedDeterminantsTakeThePlainPathsResults) {
    for (const auto& r : tarvel_test::real_results()) {
        ASSERT_TRUE(is_canonical(rad2, r.denominator)) << r.circuit;
        ASSERT_TRUE(is_canonical(rad2, r.numerator)) << r.circuit;
        check_paths(rad2, r.denominator, r.numerator, r.circuit + " den/num");
        check_paths(rad2, r.numerator, r.denominator, r.circuit + " num/den");
        // A common product the program's own results rarely have: every term
        // times G9*sC2, made canonical again.
        std::string scaled = multiply(rad2, r.denominator, "+G9*sC2");
        reduce(rad2, scaled);
        check_paths(rad2, scaled, r.denominator, r.circuit + " scaled");
    }
}
