// Common factors: a factor is common when every term holds it; the common
// factor product is collected one factor occurrence at a time.
#include <new>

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
    if (at == no_factor) return;  // callers remove only factors that are present
    if (at == 1)
        term.erase(1, f.size() + 1);  // the '*' after the first factor goes with it
    else
        term.erase(at - 1, f.size() + 1);  // the '*' before it goes with it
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

void common_factor(const AlgebraContext& ctx, std::string& expr, std::string& out) {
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
        if (taken)
            out.pop_back();
        else
            out = out[0] == '-' ? "-1" : "";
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

void cancel_common(const AlgebraContext& ctx, std::string& num, std::string& den) {
    if (is_zero(num) || is_zero(den)) return;
    std::string n, d, cn, cd;
    mem_guard(ctx, "m_check", [&] {
        n = num;
        d = den;
    });
    common_factor(ctx, n, cn);
    common_factor(ctx, d, cd);
    if (cn.empty()) cn = "+1";
    if (cd.empty()) cd = "+1";
    cancel_pair(cn, cd);
    if (n == d) n = d = "+1";
    if (cn.empty()) cn = "+1";
    if (cd.empty()) cd = "+1";
    num = multiply(ctx, n, cn);
    reduce(ctx, num);
    den = multiply(ctx, d, cd);
    reduce(ctx, den);
}

}  // namespace tarvel
