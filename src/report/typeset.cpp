/*
 * Typesets results as text. print_ratio writes a heading, a numerator line, a dashed rule and a
 * denominator line; each side is split into a common factor and a remainder, and shared factors
 * are cancelled. print_qo writes Qo as one square-root expression over another and, given values,
 * its number. pair_factor rewrites a four-term positive sum as two binomials multiplied when its
 * halves share a cofactor, and print_paired then prints it. Rule lengths come from the widths the
 * printers return.
 */
#include "report/typeset.h"

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

// print_rule clamps any width to 0..72 dashes: a negative width gives a bare newline, and a wide
// expression gives 72 dashes.
constexpr std::ptrdiff_t rule_max = 72;

void put(const Typeset& ts, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), ts.out);
}

std::ptrdiff_t expr_width(const Typeset& ts, std::string_view expr) {
    return static_cast<std::ptrdiff_t>(print_expr(ts.ctx, ts.out, expr));
}

// Only a sum of exactly four positive terms can be two binomials multiplied out.
bool may_pair(std::string_view x) { return count_char(x, '+') == 4 && count_char(x, '-') == 0; }

bool starts_negative(std::string_view s) { return !s.empty() && s[0] == '-'; }

}  // namespace

void print_rule(const Typeset& ts, std::ptrdiff_t n) {
    std::string line(static_cast<size_t>(std::clamp<std::ptrdiff_t>(n, 0, rule_max)), '-');
    line += '\n';
    put(ts, line);
}

// Leaves cf times x equal to the old x: a sum gives cf its common factor and keeps the rest; a
// single term, say +a*b, moves into cf and x becomes +1.
void split_common(const Typeset& ts, std::string& cf, std::string& x) {
    if (count_terms(x) > 1) {
        common_factor(ts.ctx, x, cf);
    } else {
        cf = x;
        x = "+1";
    }
}

bool pair_factor(const Typeset& ts, std::string& x) {
    if (!may_pair(x)) return false;
    // Split before the third "+": the first two terms and the last two.
    size_t third = x.find('+', x.find('+', 1) + 1);
    std::string h1 = x.substr(0, third);
    std::string h2 = x.substr(third);
    std::string c1, c2;
    common_factor(ts.ctx, h1, c1);
    common_factor(ts.ctx, h2, c2);
    if (c1.empty() || c2.empty() || h1 != h2) return false;
    x = h1.substr(1) + ")*(" + c1.substr(1) + c2;
    return true;
}

// Returns x's width alone: for a pair its string length, without the parentheses put here, else
// print_expr's width.
std::size_t print_paired(const Typeset& ts, std::string& x, bool own_parens) {
    if (pair_factor(ts, x)) {
        if (own_parens) put(ts, "(");
        put(ts, x);
        if (own_parens) put(ts, ")");
        return x.size();
    }
    return print_expr(ts.ctx, ts.out, x);
}

// Moves one copy of each factor found twice in t into out, and both copies leave t: factors a, a,
// b leave b and give out +a. out is cleared when nothing repeats.
void extract_square(std::string& t, std::string& out) {
    out = "+";
    std::string f, g;
    size_t p = 0;
    for (;;) {
        p = getfactor(t, p, f);
        if (f.empty()) break;
        bool again = false;
        for (size_t q = p; q < t.size();) {
            q = getfactor(t, q, g);
            if (g.empty()) break;
            if (g == f) {
                again = true;
                break;
            }
        }
        if (again) {
            // One copy of the pair goes outside the root; both leave the term.
            remove_factor(t, f);
            remove_factor(t, f);
            out += f;
            out += '*';
            p = 0;
        }
    }
    if (out.size() > 1 && out.back() == '*') out.pop_back();
    if (out.size() == 1) out.clear();
}

void print_ratio(const Typeset& ts, std::string_view x, std::string_view y,
                 std::string_view heading) {
    if (ts.spaced_ratio) put(ts, "\n");
    put(ts, heading);
    put(ts, "\n");

    std::string xs(x), ys(y), cn, cd;
    split_common(ts, cn, xs);
    split_common(ts, cd, ys);
    if (!cn.empty() && !cd.empty()) cancel_pair(cn, cd);
    if (xs == ys) xs = ys = "+1";

    // Numerator line; a is its printed width.
    std::ptrdiff_t a;
    // A unit factor: its sign moves into the remainder, which is printed alone in parentheses,
    // hence 2 added to the width.
    if (!not_unity(cn)) {
        if (starts_negative(cn)) negate(xs);
        put(ts, "(");
        a = static_cast<std::ptrdiff_t>(print_paired(ts, xs, false)) + 2;
        put(ts, ")\n");
    } else if (not_unity(xs)) {
        put(ts, "(");
        std::ptrdiff_t wc = expr_width(ts, cn);
        put(ts, ts.spaced_ratio ? ")*(\n" : ")*(");
        std::ptrdiff_t wx = static_cast<std::ptrdiff_t>(print_paired(ts, xs, false));
        put(ts, ")\n");
        a = wc + wx + 5;
    } else {
        // A unit remainder: its minus moves onto the factor's leading sign, and only the factor is
        // printed.
        if (starts_negative(xs)) cn[0] = '-';
        put(ts, "(");
        a = expr_width(ts, cn) + 2;
        put(ts, ")\n");
    }

    // Rule and denominator line; the denominator side counts string lengths.
    const auto len = [](const std::string& s) { return static_cast<std::ptrdiff_t>(s.size()); };
    if (!not_unity(cd)) {
        if (starts_negative(cd)) negate(ys);
        bool paired = pair_factor(ts, ys);
        print_rule(ts, std::max(a, len(ys)));
        if (paired) {
            put(ts, "(");
            put(ts, ys);
            put(ts, ")");
        } else {
            print_expr(ts.ctx, ts.out, ys);
        }
        put(ts, "\n");
    } else if (not_unity(ys)) {
        print_rule(ts, std::max(a, len(ys) + len(cd) + 5));
        put(ts, "(");
        print_expr(ts.ctx, ts.out, cd);
        put(ts, ")*(");
        print_paired(ts, ys, false);
        put(ts, ts.spaced_ratio ? ")\n\n" : ")\n");
    } else {
        if (starts_negative(ys)) cd[0] = '-';
        print_rule(ts, std::max(a, len(cd) + 2));
        put(ts, "(");
        print_expr(ts.ctx, ts.out, cd);
        put(ts, ")\n");
    }
}

// Prints o*SQRT{a*b}, where an empty argument counts as +1. The outer factor goes in parentheses
// unless it is +1, then the root in the form that drops a +1 argument. Returns only the width
// printed inside the braces, and 0 when no root is written.
std::size_t print_sqrt(const Typeset& ts, std::string_view o, std::string_view a,
                       std::string_view b) {
    const std::string os = o.empty() ? "+1" : std::string(o);
    const std::string as = a.empty() ? "+1" : std::string(a);
    std::string bs(b);

    bool outside = false;
    if (os != "+1") {
        put(ts, "(");
        print_expr(ts.ctx, ts.out, os);
        put(ts, ")");
        outside = true;
    }
    if (as == "+1" && bs == "+1") {
        if (!outside) put(ts, "1");
        put(ts, "\n");
        return 0;
    }
    if (outside) put(ts, "*");
    std::size_t width;
    if (bs == "+1") {
        put(ts, "SQRT{");
        width = print_expr(ts.ctx, ts.out, as);
        put(ts, "}\n");
    } else if (as == "+1") {
        if (may_pair(bs)) {
            put(ts, "SQRT{(");
            width = print_paired(ts, bs, false);
            put(ts, ")}\n");
        } else {
            put(ts, "SQRT{");
            width = print_expr(ts.ctx, ts.out, bs);
            put(ts, "}\n");
        }
    } else {
        put(ts, "SQRT{(");
        width = print_expr(ts.ctx, ts.out, as);
        put(ts, ")*(");
        width += print_paired(ts, bs, false);
        put(ts, ")}\n");
    }
    return width;
}

std::optional<double> print_qo(const Typeset& ts, std::string_view a2, std::string_view a1,
                               std::string_view a0, const DenValues* values) {
    // Qo = on * SQRT{g * p} / (r1 * od * SQRT{f1}) with g * p = a0 a2 and
    // r1 * SQRT{f1} = a1.
    std::string on, od, f1, r1, g, p;
    // To make r1*SQRT{f1} equal a1, a sum keeps its remainder in r1 and gives f1 its common factor
    // squared; a single term is squared whole into f1, with r1 = +1.
    if (count_terms(a1) > 1) {
        r1 = std::string(a1);
        common_factor(ts.ctx, r1, f1);
        if (!is_zero(f1)) {
            std::string square;
            term_product(f1, f1, square);
            f1 = square;
        }
    } else {
        term_product(a1, a1, f1);
        r1 = "+1";
    }

    p = multiply(ts.ctx, a2, a0);
    if (count_terms(p) > 1) reduce(ts.ctx, p);
    if (count_terms(p) > 1) {
        common_factor(ts.ctx, p, g);
    } else {
        g = p;
        p = "+1";
    }

    // Factors shared by f1 and g cancel; repeated factors left in either move outside the roots
    // into od or on.
    if (!g.empty() && !f1.empty()) {
        cancel_pair(f1, g);
        if (not_unity(f1)) extract_square(f1, od);
        if (not_unity(g)) extract_square(g, on);
    } else if (!g.empty()) {
        if (not_unity(g)) extract_square(g, on);
    } else if (!f1.empty()) {
        r1 = std::string(a1);
        f1 = "+1";
    }

    put(ts, "\nQo is:\n\n");
    std::size_t w = print_sqrt(ts, on, g, p);
    print_rule(ts, static_cast<std::ptrdiff_t>(w) + 12);
    if (r1 == "-1") {
        put(ts, "(-1)*");
    } else if (r1 != "+1") {
        put(ts, "(");
        print_expr(ts.ctx, ts.out, r1);
        put(ts, ")*");
    }
    print_sqrt(ts, od, f1, "+1");

    if (!values) return std::nullopt;
    // A zero a2 or a1 prints the divide-by-zero line; a negative a0/a2 has no real root and prints
    // nothing; neither gives a number.
    if (values->a2 == 0.0 || values->a1 == 0.0) {
        put(ts, "\n = DIVIDE BY ZERO\n");
        return std::nullopt;
    }
    double r = values->a0 / values->a2;
    if (r < 0.0) return std::nullopt;
    // With a2 = 1, a1 = 0.5 and a0 = 4: r = 4, so Qo = 1*2/0.5 = 4.
    double qo = values->a2 * std::sqrt(r) / values->a1;
    std::fprintf(ts.out, "\n = %6g\n", qo);
    return qo;
}

}  // namespace tarvel
