// Common factors: a factor is common when every term holds it; the common
// factor product is collected one factor occurrence at a time.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "algebra/algebra.h"
#include "algebra/detail.h"

namespace tarvel {

using namespace algebra_detail;

std::size_t findfactor(std::string_view term, std::string_view f) {
    // Factors start after the sign and after each '*'.
    std::size_t pos = 0;
    while (pos < term.size()) {
        std::size_t start = pos + 1;
        std::size_t star = term.find('*', start);
        if (star == std::string_view::npos) star = term.size();
        if (term.substr(start, star - start) == f) return start;
        pos = star;
    }
    return no_factor;
}

void remove_factor(std::string& term, std::string_view f) {
    if (term.empty()) return;
    if (body_of(term) == f) {
        term.resize(1);
        term.push_back('1');
        return;
    }
    const std::size_t at = findfactor(term, f);
    if (at == no_factor) return;               // callers remove only factors that are present
    if (at == 1) term.erase(1, f.size() + 1);  // the '*' after the first factor goes with it
    else term.erase(at - 1, f.size() + 1);     // the '*' before it goes with it
}

void divide_factor(const AlgebraContext& ctx, std::string& expr, std::string_view f) {
    mem_guard(ctx, "mem_check", [&] {
        const std::size_t n = count_terms(expr);
        std::string out, term;
        out.reserve(expr.size());
        std::size_t pos = 0;
        for (std::size_t i = 0; i < n; ++i) {
            pos = getterm(ctx, expr, pos, term);
            remove_factor(term, f);
            out.append(term);
        }
        expr.swap(out);
    });
}

bool divide_out(const AlgebraContext& ctx, std::string_view f, std::string& expr) {
    const bool every = mem_guard(ctx, "mem_check", [&] {
        const std::size_t n = count_terms(expr);
        std::string term;
        std::size_t pos = 0;
        for (std::size_t i = 0; i < n; ++i) {
            pos = getterm(ctx, expr, pos, term);
            if (!not_unity(term) || findfactor(term, f) == no_factor) return false;
        }
        return true;
    });
    if (every) divide_factor(ctx, expr, f);
    return every;
}

void algebra_detail::common_factor_stepwise(const AlgebraContext& ctx, std::string& expr,
                                            std::string& out) {
    mem_guard(ctx, "mem_check", [&] {
        out.assign(1, '+');
        // The reference term is the last positive one; when every term is
        // negative the sign itself is common and comes out first.
        std::string ref;
        const std::size_t last_plus = expr.rfind('+');
        if (last_plus != std::string::npos) {
            getterm(ctx, expr, last_plus, ref);
        } else {
            negate(expr);
            out[0] = '-';
            getterm(ctx, expr, 0, ref);
        }
        bool taken = false;
        std::string f;
        for (std::size_t pos = 0;;) {
            pos = getfactor(ref, pos, f);
            if (f.empty()) break;
            if (divide_out(ctx, f, expr)) {
                out.append(f);
                out.push_back('*');
                taken = true;
            }
        }
        if (taken) out.pop_back();
        else out = out[0] == '-' ? "-1" : "";
    });
}

namespace {

// The factors of a term's body as views; false when one of them is empty (a
// doubled or trailing '*').
bool split_factors(std::string_view term, std::vector<std::string_view>& out) {
    out.clear();
    const std::string_view body = body_of(term);
    bool whole = true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t star = body.find('*', start);
        const std::string_view f =
            body.substr(start, star == std::string_view::npos ? body.npos : star - start);
        whole = whole && !f.empty();
        out.push_back(f);
        if (star == std::string_view::npos) return whole;
        start = star + 1;
    }
}

// One name of the reference term: how often the reference holds it, and how
// often every term seen so far holds it at least.
struct Candidate {
    std::string_view name;
    std::size_t common;
};

// The names of the reference term's factors, each with its count there.
std::vector<Candidate> candidates(const std::vector<std::string_view>& ref_factors) {
    std::vector<Candidate> names;
    for (std::string_view f : ref_factors) {
        auto it = std::find_if(names.begin(), names.end(),
                               [&](const Candidate& c) { return c.name == f; });
        if (it == names.end()) names.push_back({f, 1});
        else ++it->common;
    }
    return names;
}

// The least count of each name over the terms and its count so far, in one
// pass that stops once no name is left (`alive`: names still common). False
// at a term too long for the fast path.
bool least_counts(std::string_view expr, std::vector<Candidate>& names,
                  std::vector<std::string_view>& factors, std::size_t& alive) {
    alive = static_cast<std::size_t>(
        std::count_if(names.begin(), names.end(), [](const Candidate& c) { return c.common > 0; }));
    for (std::size_t pos = 0; pos < expr.size() && alive > 0;) {
        const std::size_t end = term_end(expr, pos);
        const std::string_view term(expr.data() + pos, end - pos);
        pos = end;
        if (term.size() > max_term_length) return false;
        split_factors(term, factors);  // an empty factor matches no name
        for (Candidate& c : names) {
            if (c.common == 0) continue;
            std::size_t held = 0;
            for (std::string_view f : factors) held += f == c.name;
            if (held < c.common) {
                c.common = held;
                if (held == 0) --alive;
            }
        }
    }
    return true;
}

// The last '+' of expr, or npos. string_view::rfind steps back a byte at a
// time; on an all-negative determinant it reads the whole text, which
// memrchr does a vector at a time.
std::size_t last_plus_sign(std::string_view expr) {
    const void* at = expr.empty() ? nullptr : memrchr(expr.data(), '+', expr.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - expr.data())
              : std::string_view::npos;
}

// Where the reference term of common_factor starts: the last positive term,
// or the first when every term is negative.
std::size_t reference_term(std::string_view expr) {
    const std::size_t last_plus = last_plus_sign(expr);
    return last_plus == std::string_view::npos ? 0 : last_plus;
}

// The factors of the reference term (at ref_pos) when the fast path takes
// expr; false otherwise.
bool reference_factors(std::string_view expr, std::size_t ref_pos,
                       std::vector<std::string_view>& ref_factors) {
    if (expr.empty() || !is_sign(expr[0])) return false;
    const std::string_view ref(expr.data() + ref_pos, term_end(expr, ref_pos) - ref_pos);
    if (ref.size() > max_term_length || !split_factors(ref, ref_factors)) return false;
    for (std::string_view f : ref_factors)
        if (f == "1") return false;
    return true;
}

}  // namespace

bool no_common_factor(std::string_view expr, bool& negative) {
    std::vector<std::string_view> ref_factors, factors;
    // One search for the last '+' from the end: an all-negative text is read whole.
    const std::size_t ref_pos = reference_term(expr);
    if (!reference_factors(expr, ref_pos, ref_factors)) return false;
    std::vector<Candidate> names = candidates(ref_factors);
    std::size_t alive = 0;
    // The last term first: in a canonical text it shares the least with the
    // reference, so a long scan is seldom needed to see that nothing is common.
    const std::size_t last = expr.find_last_of("+-");
    if (!least_counts(expr.substr(last), names, factors, alive)) return false;
    if (alive > 0 && (!least_counts(expr, names, factors, alive) || alive > 0)) return false;
    negative = ref_pos == 0 && expr[0] == '-';
    return true;
}

// A factor of the reference term is common when every term holds it; a name
// the reference holds twice is common twice when every term holds it twice.
// So the whole common product follows from the least count of each name over
// the terms, found in one pass that stops once no name is left, and every
// term then loses it in a second pass, compacted in place. Input the
// stepwise removal would treat apart (no sign in front, a unit or empty
// factor in the reference, an over-long term) takes the stepwise path.
void common_factor(const AlgebraContext& ctx, std::string& expr, std::string& out) {
    std::vector<std::string_view> ref_factors, factors;
    const std::size_t last_plus = last_plus_sign(expr);
    const std::size_t ref_pos = last_plus == std::string::npos ? 0 : last_plus;
    if (!reference_factors(expr, ref_pos, ref_factors))
        return common_factor_stepwise(ctx, expr, out);
    const std::string_view ref_view(expr.data() + ref_pos, term_end(expr, ref_pos) - ref_pos);

    mem_guard(ctx, "mem_check", [&] {
        // The reference is copied: the division below rewrites the text it lies in.
        const std::string ref(ref_view);
        split_factors(ref, ref_factors);
        std::vector<Candidate> names = candidates(ref_factors);
        std::size_t alive = 0;
        if (!least_counts(expr, names, factors, alive))
            return common_factor_stepwise(ctx, expr, out);

        const bool negative = last_plus == std::string::npos;
        if (negative) negate(expr);
        out.assign(1, negative ? '-' : '+');
        if (alive == 0) {
            if (negative) out = "-1";
            else out.clear();
            return;
        }
        std::erase_if(names, [](const Candidate& c) { return c.common == 0; });
        auto slot = [&](std::string_view f) {
            return static_cast<std::size_t>(
                std::find_if(names.begin(), names.end(),
                             [&](const Candidate& c) { return c.name == f; }) -
                names.begin());
        };
        // The common product in the reference's order: the first occurrences.
        std::vector<std::size_t> taken(names.size(), 0);
        for (std::string_view f : ref_factors) {
            const std::size_t i = slot(f);
            if (i < names.size() && taken[i] < names[i].common) {
                ++taken[i];
                out.append(f);
                out.push_back('*');
            }
        }
        out.pop_back();

        // Each term without the common product; what is written never
        // passes what is still to be read, so the text is rewritten in place.
        std::vector<std::size_t> left(names.size());
        std::size_t write = 0;
        for (std::size_t pos = 0; pos < expr.size();) {
            const std::size_t end = term_end(expr, pos);
            const char sign = expr[pos];
            // Factor positions are taken before anything of this term is overwritten.
            split_factors(std::string_view(expr.data() + pos, end - pos), factors);
            for (std::size_t i = 0; i < names.size(); ++i) left[i] = names[i].common;
            expr[write++] = sign;
            bool any = false;
            for (std::string_view f : factors) {
                const std::size_t i = slot(f);
                if (i < names.size() && left[i] > 0) {
                    --left[i];
                    continue;
                }
                if (any) expr[write++] = '*';
                std::memmove(expr.data() + write, f.data(), f.size());
                write += f.size();
                any = true;
            }
            if (!any) expr[write++] = '1';
            pos = end;
        }
        expr.resize(write);
    });
}

void cancel_pair(std::string& x, std::string& y) {
    if (x.empty() || y.empty()) return;
    if (x[0] == '-' && y[0] == '-') x[0] = y[0] = '+';
    const bool walk_x = count_char(x, '*') <= count_char(y, '*');
    const std::string walk = walk_x ? x : y;
    std::string f;
    for (std::size_t pos = 0;;) {
        pos = getfactor(walk, pos, f);
        if (f.empty()) break;
        if (findfactor(walk_x ? y : x, f) != no_factor) {
            remove_factor(x, f);
            remove_factor(y, f);
        }
    }
}

std::string SharedText::text() const {
    std::string t(view());
    if (negated_) negate(t);
    return t;
}

void SharedText::negate_all() {
    if (shared_) negated_ = !negated_;
    else negate(own_);
}

std::string& SharedText::edit() {
    if (shared_) {
        own_ = *shared_;
        if (negated_) negate(own_);
        shared_ = nullptr;
        negated_ = false;
    }
    ++changes_;
    return own_;
}

namespace {

// common_factor on a side: a side with nothing to take out but its sign is
// only negated, so a shared one stays shared.
void take_common(const AlgebraContext& ctx, SharedText& x, std::string& factor) {
    bool negative = false;
    if (!x.negated() && no_common_factor(x.view(), negative)) {
        if (negative) {
            x.negate_all();
            factor = "-1";
        } else {
            factor.clear();
        }
        return;
    }
    common_factor(ctx, x.edit(), factor);
}

bool same_text(const SharedText& a, const SharedText& b) {
    if (a.view().size() != b.view().size()) return false;
    if (a.negated() == b.negated()) return a.view() == b.view();
    return a.text() == b.text();
}

// x times the factor left over, reduced. Where multiply copies for a unit
// term, a unit factor gives a copy of x, so x stays where it is; and when x
// was canonical and lost no factor (or only its common sign), it still is.
void finish_cancel(const AlgebraContext& ctx, SharedText& x, const std::string& factor,
                   bool still_canonical) {
    if (ctx.unit_term_copies && (factor == "+1" || factor == "-1")) {
        if (factor[0] == '-') x.negate_all();
        if (still_canonical) return;
    } else {
        std::string& text = x.edit();
        text = multiply(ctx, text, factor);
    }
    reduce(ctx, x.edit());
}

}  // namespace

void cancel_common(const AlgebraContext& ctx, SharedText& num, SharedText& den, bool reduced) {
    if (is_zero(num.view()) || is_zero(den.view())) return;
    std::string cn, cd;
    take_common(ctx, num, cn);
    take_common(ctx, den, cd);
    // Negating every term keeps a canonical text canonical.
    const bool num_kept = reduced && (cn.empty() || cn == "-1");
    const bool den_kept = reduced && (cd.empty() || cd == "-1");
    if (cn.empty()) cn = "+1";
    if (cd.empty()) cd = "+1";
    cancel_pair(cn, cd);
    if (same_text(num, den)) {
        num.assign("+1");
        den.assign("+1");
    }
    if (cn.empty()) cn = "+1";
    if (cd.empty()) cd = "+1";
    finish_cancel(ctx, num, cn, num_kept);
    finish_cancel(ctx, den, cd, den_kept);
}

void cancel_common(const AlgebraContext& ctx, std::string& num, std::string& den, bool reduced) {
    SharedText n(std::move(num)), d(std::move(den));
    cancel_common(ctx, n, d, reduced);
    num = std::move(n.edit());
    den = std::move(d.edit());
}

}  // namespace tarvel
