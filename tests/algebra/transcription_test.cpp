// A second, deliberately plain reading of the algebra: each routine written
// out step by step as plain string code (a working array, a
// forward search for the opposite term, term readers, buffers copied back),
// with no attempt at speed. Random expressions built from awkward pieces
// (zero and unity terms, repeated factors, k factors, bytes above 127, long
// terms that wrap) must give byte-identical results in every stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "algebra_test_util.h"

using namespace tarvel;
using namespace algebra_test;

namespace plain {

bool sign(char c) { return c == '+' || c == '-'; }

std::size_t terms(const std::string& e) {
    return std::count(e.begin(), e.end(), '+') + std::count(e.begin(), e.end(), '-');
}

// Returns the position just past the term read, so callers loop until out comes back empty. The
// term takes the character at pos whatever it is, then everything up to the next sign; "+GO-GPI"
// from 0 gives "+GO" and 3.
std::size_t getterm(const std::string& e, std::size_t pos, std::string& out) {
    out.clear();
    if (pos >= e.size()) return pos;
    std::size_t end = pos + 1;
    while (end < e.size() && !sign(e[end])) ++end;
    out = e.substr(pos, end - pos);
    return end;
}

// The character at pos (the sign or a '*') is skipped and the factor runs to the next '*'.
// "+sCMU*GPI" from 0 gives "sCMU" and 5; from 9 it gives "" and 9.
std::size_t getfactor(const std::string& t, std::size_t pos, std::string& out) {
    out.clear();
    if (pos >= t.size()) return pos;
    std::size_t end = pos + 1;
    while (end < t.size() && t[end] != '*') ++end;
    out = t.substr(pos + 1, end - pos - 1);
    return end;
}

// Only these three spellings count as zero, so "+0+0" or "+00" is not zero here.
bool zero(const std::string& e) { return e.empty() || e == "+0" || e == "-0"; }
bool not_unity(const std::string& t) { return !(t.empty() || t == "+1" || t == "-1"); }

void negate(std::string& e) {
    for (char& c : e) c = c == '+' ? '-' : c == '-' ? '+' : c;
}

// The factor count is the number of stars plus one. The sign in t[0] is kept while the factors are
// sorted greatest first, so "+G1*kX*sC2" becomes "+sC2*kX*G1".
void sortterm(std::string& t) {
    const std::size_t n = std::count(t.begin(), t.end(), '*') + 1;
    if (n <= 1) return;
    std::vector<std::string> f(n);
    std::size_t pos = 0;
    for (auto& x : f) pos = getfactor(t, pos, x);
    std::sort(f.begin(), f.end(), std::greater<>());
    std::string r(1, t[0]);
    for (std::size_t i = 0; i < n; ++i) r += (i ? "*" : "") + f[i];
    t = r;
}

// Terms are split and their factors sorted, then stably sorted by body, greatest first. For each
// living term, the first later term with the same body and the other sign is cleared, and the term
// itself dies. "+GO+GO-GO" sorts to +GO,+GO,-GO: the first +GO takes -GO and both go, leaving
// "+GO". With keep_zero_terms, zero terms that did not cancel stay in the sum.
void reduce(std::string& e, bool keep_zero_terms) {
    if (zero(e)) {
        e = "+0";
        return;
    }
    const std::size_t count = terms(e);
    std::vector<std::string> a(count);
    std::vector<bool> alive(count, true);
    std::size_t pos = 0;
    for (auto& t : a) {
        pos = getterm(e, pos, t);
        // A term of one or two characters has at most a one-character body, so there is nothing to
        // sort.
        if (t.size() > 2) sortterm(t);
    }
    std::stable_sort(a.begin(), a.end(), [](const std::string& x, const std::string& y) {
        return x.substr(1) > y.substr(1);
    });
    for (std::size_t i = 0; i < count; ++i) {
        // A term emptied as an earlier term's partner is already gone and must not pair again.
        if (a[i].empty()) {
            alive[i] = false;
            continue;
        }
        for (std::size_t j = i + 1; j < count; ++j) {
            if (!a[j].empty() && a[i][0] != a[j][0] && a[i].substr(1) == a[j].substr(1)) {
                a[j].clear();
                alive[i] = false;
                break;
            }
        }
    }
    e.clear();
    for (std::size_t i = 0; i < count; ++i)
        if (alive[i] && !a[i].empty() && (keep_zero_terms || (a[i] != "+0" && a[i] != "-0")))
            e += a[i];
    // When everything cancels the result is "+0", never an empty string.
    if (e.empty()) e = "+0";
}

// A body starting with '1' is taken as unity and dropped from the product, so "+1" times "-GO" is
// "-GO". Like signs give '+', unlike give '-'.
std::string term_product(const std::string& t, const std::string& u) {
    std::string r(1, t[0] == u[0] ? '+' : '-');
    const bool t1 = t.size() > 1 && t[1] == '1', u1 = u.size() > 1 && u[1] == '1';
    if (t1 && u1) return r + "1";
    if (t1) return r + u.substr(1);
    if (u1) return r + t.substr(1);
    return r + t.substr(1) + "*" + u.substr(1);
}

// The product is never reduced. The variant stages pair every term of a with every term of b, a
// outermost. RAD2 puts b outermost, so each product starts with b's body; X times Z gives
// "+GM*GPI".
std::string multiply(const std::string& a, const std::string& b, bool variant, bool truncate) {
    if (zero(b) || zero(a)) return "+0";
    std::string r, t, u;
    if (variant) {
        for (std::size_t p = getterm(a, 0, t); !t.empty(); p = getterm(a, p, t))
            for (std::size_t q = getterm(b, 0, u); !u.empty(); q = getterm(b, q, u))
                r += term_product(t, u);
        return r;
    }
    for (std::size_t p = getterm(b, 0, t); !t.empty(); p = getterm(b, p, t)) {
        // A unity term of b copies all of a in place of term-by-term products.
        if (t[1] == '1') {
            std::string c = a;
            if (t[0] == '-') negate(c);  // "-1"; a body "1..." never goes on
            r += c;
            continue;
        }
        for (std::size_t q = getterm(a, 0, u); !u.empty(); q = getterm(a, q, u)) {
            // With error analysis, pairs in which both terms contain 'k' are dropped.
            if (truncate && t.find('k') != std::string::npos && u.find('k') != std::string::npos)
                continue;
            r += term_product(t, u);
        }
    }
    return r;
}

// Returns the index where the factor's text starts, just after its sign or star, or npos.
// "+sCMU*GPI" with "GPI" gives 6. An empty factor stops the search.
std::size_t findfactor(const std::string& t, const std::string& f) {
    std::string x;
    std::size_t pos = 0, start = 1;
    for (;;) {
        start = pos + 1;
        pos = getfactor(t, pos, x);
        if (x.empty()) return std::string::npos;
        if (x == f) return start;
    }
}

// Removing the whole body leaves a signed unity. The first factor goes with the star after it, and
// any later factor with the star before it. "+A*B*C" without "B": at is 3, giving "+A" plus "*C".
void remove_factor(std::string& t, const std::string& f) {
    if (t.substr(1) == f) {
        t = t.substr(0, 1) + "1";
        return;
    }
    const std::size_t at = findfactor(t, f);
    if (at == 1) t = t.substr(0, 1) + t.substr(at + f.size() + 1);
    else t = t.substr(0, at - 1) + t.substr(at + f.size());
}

// All or nothing. The first pass refuses if any term is unity or lacks f, leaving e untouched;
// only then is f removed from every term.
bool divide_out(const std::string& f, std::string& e) {
    std::string t;
    std::size_t pos = 0;
    for (std::size_t i = terms(e); i > 0; --i) {
        pos = getterm(e, pos, t);
        if (!not_unity(t) || findfactor(t, f) == std::string::npos) return false;
    }
    std::string r;
    pos = 0;
    for (std::size_t i = terms(e); i > 0; --i) {
        pos = getterm(e, pos, t);
        remove_factor(t, f);
        r += t;
    }
    e = r;
    return true;
}

// The reference term is the last one signed '+'. With no '+' at all, e is negated and stays
// negated, out takes a '-' sign and the first term is the reference. Each factor of the reference
// that divides every term is pulled out in turn, duplicates included. "-GO*A-GO*B" leaves e as
// "+A+B" and out as "-GO". With nothing pulled out, out is "-1" after negation, otherwise "".
void common_factor(std::string& e, std::string& out) {
    out = "+";
    std::string ref;
    const std::size_t last = e.rfind('+');
    if (last != std::string::npos) {
        getterm(e, last, ref);
    } else {
        negate(e);
        out[0] = '-';
        getterm(e, 0, ref);
    }
    bool taken = false;
    std::string f;
    for (std::size_t pos = getfactor(ref, 0, f); !f.empty(); pos = getfactor(ref, pos, f)) {
        if (divide_out(f, e)) {
            out += f + "*";
            taken = true;
        }
    }
    if (taken) out.pop_back();
    else out = out[0] == '-' ? "-1" : "";
}

// Two minus signs cancel into two plus signs. The side with fewer stars is walked (x on a tie),
// from a copy because both sides shrink. Each of its factors also found in the other is removed
// from both: "+GM*sC1" against "-GM" leaves "+sC1" and "-1".
void cancel_pair(std::string& x, std::string& y) {
    if (!x.empty() && !y.empty() && x[0] == '-' && y[0] == '-') x[0] = y[0] = '+';
    const bool walk_x = std::count(x.begin(), x.end(), '*') <= std::count(y.begin(), y.end(), '*');
    const std::string w = walk_x ? x : y;
    std::string f;
    for (std::size_t pos = getfactor(w, 0, f); !f.empty(); pos = getfactor(w, pos, f)) {
        if (findfactor(walk_x ? y : x, f) != std::string::npos) {
            remove_factor(x, f);
            remove_factor(y, f);
        }
    }
}

// RAD2's products here are truncated in k too when its flag is set.
void cancel_common(std::string& num, std::string& den, bool variant, bool truncate) {
    // A zero numerator or denominator is left exactly as given.
    if (zero(num) || zero(den)) return;
    std::string n = num, d = den, cn, cd;
    common_factor(n, cn);
    common_factor(d, cd);
    // An empty common factor means none was found; it is treated as unity.
    if (cn.empty()) cn = "+1";
    if (cd.empty()) cd = "+1";
    cancel_pair(cn, cd);
    // Cofactors that agree after the factors are pulled out cancel whole.
    if (n == d) n = d = "+1";
    // Each side is rebuilt as cofactor times its remaining common factors, then reduced; the
    // variant stages keep zero terms.
    num = multiply(n, cn, variant, truncate);
    reduce(num, variant);
    den = multiply(d, cd, variant, truncate);
    reduce(den, variant);
}

std::size_t print_term(std::string& out, const std::string& t, std::size_t repeat,
                       std::size_t column, bool variant) {
    // The first call of each run carries no term yet and prints nothing.
    if (t.empty()) return column;
    // The width allowed is the term's length plus five. Once a line would pass 72 columns, a
    // newline starts and the column restarts at that width.
    const std::size_t w = t.size() + 5;
    if (column + w > 72) {
        out += "\n";
        column = w;
    } else {
        column += w;
    }
    out += " " + t.substr(0, 1) + " ";
    // A run of n identical terms prints one term with the count n before its body. RAD2 pads the
    // count to two digits, so three "+GO" print as " +  3*GO".
    if (repeat > 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, variant ? "%d*" : "%2d*", int(repeat + 1));
        out += buf;
    }
    out += t.substr(1);
    return column;
}

// Each term is printed one step late, so a run of identical adjacent terms is known in full before
// it is printed. width adds the term length plus two once per run, not once per term. RAD2 output
// opens and ends with a newline.
std::string print_expr(const std::string& e, bool variant, std::size_t& width) {
    std::string out, prev, t;
    std::size_t repeat = 0, column = 0, pos = 0;
    width = 0;
    if (!variant) out += "\n";
    for (std::size_t i = terms(e); i > 0; --i) {
        pos = getterm(e, pos, t);
        if (t == prev) {
            ++repeat;
            continue;
        }
        column = print_term(out, prev, repeat, column, variant);
        if (!prev.empty()) width += prev.size() + 2;
        prev = t;
        repeat = 0;
    }
    print_term(out, prev, repeat, column, variant);
    if (!prev.empty()) width += prev.size() + 2;
    if (!variant) out += "\n";
    return out;
}

}  // namespace plain

namespace {

// Terms of every awkward kind the algebra meets; well-formed strings only
// (each term carries its sign).
std::string random_expr(std::mt19937& rng, int max_terms) {
    static const std::vector<std::string> factors = {"GO",   "GPI", "G",  "G1",       "sC1",
                                                     "sCMU", "kA",  "kB", "GM",       "A#",
                                                     "\xC3", "0",   "1",  "Z12345678"};
    std::uniform_int_distribution<int> nterms(1, max_terms), nfac(1, 4),
        pick(0, int(factors.size()) - 1), die(0, 9);
    std::string e;
    std::vector<std::string> made;
    const int n = nterms(rng);
    for (int i = 0; i < n; ++i) {
        std::string t;
        const int roll = die(rng);
        // Roughly one draw in ten repeats an earlier term, and half of those flip its sign, so
        // cancellation and repeated runs both occur.
        if (roll == 0 && !made.empty()) {
            // repeat or oppose an earlier term, perhaps with its factors turned round
            t = made[std::uniform_int_distribution<std::size_t>(0, made.size() - 1)(rng)];
            if (die(rng) < 5) t[0] = t[0] == '+' ? '-' : '+';
        } else if (roll == 1) {
            t = die(rng) < 5 ? "+1" : "-1";
        } else if (roll == 2 && die(rng) < 3) {
            t = die(rng) < 5 ? "+0" : "-0";
        } else {
            // Otherwise the term gets one to four factors drawn with repetition, so repeated and
            // unsorted factors appear.
            t = die(rng) < 5 ? "+" : "-";
            const int m = nfac(rng);
            for (int j = 0; j < m; ++j) t += (j ? "*" : "") + factors[pick(rng)];
            if (die(rng) == 9) t += "*" + std::string(30, 'L');  // wraps the printed line
        }
        made.push_back(t);
        e += t;
    }
    return e;
}

}  // namespace

TEST(AlgebraTranscription, EveryRoutineAgreesWithAPlainReading) {
    std::mt19937 rng(1216);
    for (int round = 0; round < 1500; ++round) {
        const std::string a = random_expr(rng, 7), b = random_expr(rng, 5);
        SCOPED_TRACE("a = " + a + ", b = " + b);
        for (const auto& ctx : {rad2, rad2_err, zuz3, dod4}) {
            // Every stage but RAD2 takes the variant rules.
            const bool variant = ctx.stage != Stage::rad2;
            SCOPED_TRACE(std::string(stage_name(ctx.stage)) + (ctx.error_analysis ? " k" : ""));

            std::string ra = a, pa = a;
            reduce(ctx, ra);
            plain::reduce(pa, variant);
            ASSERT_EQ(ra, pa);

            // Both orders are compared because RAD2 puts b's terms outermost and so is not
            // symmetric.
            ASSERT_EQ(multiply(ctx, a, b), plain::multiply(a, b, variant, ctx.error_analysis));
            ASSERT_EQ(multiply(ctx, b, a), plain::multiply(b, a, variant, ctx.error_analysis));

            std::size_t width = 0, plain_width = 0;
            // The raw text covers unsorted factors and repeated runs; the reduced text covers what
            // a canonical sum prints.
            for (const std::string& e : {a, ra}) {
                const std::string printed =
                    captured([&](std::FILE* out) { width = print_expr(ctx, out, e); });
                ASSERT_EQ(printed, plain::print_expr(e, variant, plain_width)) << e;
                ASSERT_EQ(width, plain_width) << e;
            }

            // common factors of a canonical sum, and of the raw text
            for (const std::string& e : {ra, a}) {
                if (plain::zero(e)) continue;
                std::string x = e, px = e, out = "junk", pout;
                common_factor(ctx, x, out);
                plain::common_factor(px, pout);
                ASSERT_EQ(out, pout) << e;
                ASSERT_EQ(x, px) << e;
            }

            // The denominator starts from the raw b and is reduced by each side's own reduce, so
            // the numbers fed to cancel_common are already canonical.
            std::string n = ra, d = b, pn = ra, pd = b;
            reduce(ctx, d);
            plain::reduce(pd, variant);
            // a shared factor so that something cancels
            if (round % 2) {
                // Both sides are built by the plain multiply without truncation, so the shared
                // factor GM is sure to be present whatever the stage.
                n = plain::multiply(n, "+GM*sC1", variant, false);
                d = plain::multiply(d, "-GM", variant, false);
                pn = n;
                pd = d;
            }
            cancel_common(ctx, n, d);
            plain::cancel_common(pn, pd, variant, ctx.error_analysis);
            ASSERT_EQ(n, pn);
            ASSERT_EQ(d, pd);
        }
    }
}
