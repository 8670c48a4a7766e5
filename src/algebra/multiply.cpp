// Products of expression strings, term by term, left unreduced.
#include <algorithm>
#include <new>

#include "algebra/algebra.h"
#include "algebra/detail.h"
#include "common/platform.h"

namespace tarvel {

using namespace algebra_detail;

namespace {

[[noreturn]] void multiply_limit(const AlgebraContext& ctx, std::string_view tag) {
    if (ctx.capital_memory_in_limit)
        fail("\n\nOut of Memory. (" + std::string(stage_name(ctx.stage)) + " : " +
             std::string(tag) + ")\n");
    oom(ctx, tag);
}

// Appends the product of t and u to out without a temporary.
void append_product(std::string_view t, std::string_view u, std::string& out) {
    std::string_view tb = body_of(t), ub = body_of(u);
    const bool t_one = !tb.empty() && tb[0] == '1';
    const bool u_one = !ub.empty() && ub[0] == '1';
    const char ts = t.empty() ? '\0' : t[0];
    const char us = u.empty() ? '\0' : u[0];
    out.push_back(ts == us ? '+' : '-');
    if (t_one && u_one) {
        out.push_back('1');
    } else if (t_one) {
        out.append(ub);
    } else if (u_one) {
        out.append(tb);
    } else {
        out.append(tb);
        out.push_back('*');
        out.append(ub);
    }
}

}  // namespace

std::size_t default_expression_limit() {
    return std::max<std::size_t>(run_memory_budget() / 3, std::size_t{256} << 20);
}

void term_product(std::string_view t, std::string_view u, std::string& out) {
    out.clear();
    append_product(t, u, out);
}

// For each term t of the outer operand, the products t*u with the terms u of
// the inner one (t's body first); a unity t may copy the inner operand whole;
// under error analysis two k terms give nothing.
std::string multiply(const AlgebraContext& ctx, std::string_view a, std::string_view b) {
    if (is_zero(b) || is_zero(a)) return "+0";
    const bool truncate = ctx.error_analysis;
    std::string_view outer = ctx.left_operand_outer ? a : b;
    std::string_view inner = ctx.left_operand_outer ? b : a;
    std::string result;
    try {
        // Every pair t*u writes |t| + |u| characters (a unity t copies a
        // whole, which is less); pairs of two k terms are dropped under
        // truncation. So the text's length is known before it is built.
        double terms[2][2] = {}, chars[2][2] = {};  // [outer/inner][with k]
        for (int side = 0; side < 2; ++side) {
            std::string_view e = side == 0 ? outer : inner;
            for (std::size_t pos = 0; pos < e.size();) {
                const std::size_t end = term_end(e, pos);
                const int g = truncate && has_k(e.substr(pos, end - pos)) ? 1 : 0;
                terms[side][g] += 1;
                chars[side][g] += double(end - pos);
                pos = end;
            }
        }
        double bound = 0;
        for (int go = 0; go < 2; ++go)
            for (int gi = 0; gi < 2; ++gi)
                if (!(go && gi)) bound += terms[0][go] * chars[1][gi] + terms[1][gi] * chars[0][go];
        if (bound > double(ctx.max_length))
            throw ProductTooLong("\n\nOut of memory. (" + std::string(stage_name(ctx.stage)) +
                                 " : m_check)\n");
        result.reserve(static_cast<std::size_t>(bound));
        for (std::size_t opos = 0; opos < outer.size();) {
            const std::size_t oend = term_end(outer, opos);
            std::string_view t = outer.substr(opos, oend - opos);
            opos = oend;
            if (t.size() > max_term_length) multiply_limit(ctx, "multiply,at");
            if (ctx.unit_term_copies && t.size() > 1 && t[1] == '1') {
                const std::size_t start = result.size();
                result.append(inner);
                if (t[0] == '-') negate(result, start);
                continue;
            }
            const bool t_k = truncate && has_k(t);
            for (std::size_t ipos = 0; ipos < inner.size();) {
                const std::size_t iend = term_end(inner, ipos);
                std::string_view u = inner.substr(ipos, iend - ipos);
                ipos = iend;
                if (u.size() > max_term_length) multiply_limit(ctx, "multiply,bt");
                if (t_k && has_k(u)) continue;  // second order in k
                if (u.size() + t.size() >= max_product_length)
                    multiply_limit(ctx, "multiply,temp1");
                append_product(t, u, result);
            }
        }
    } catch (const std::bad_alloc&) {
        oom(ctx, "m_check");
    }
    return result;
}

}  // namespace tarvel
