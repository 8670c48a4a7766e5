// Canonical form: factors sorted inside each term, terms sorted by body,
// opposite terms cancelled one against one.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "algebra/algebra.h"
#include "algebra/detail.h"

namespace tarvel {

using namespace algebra_detail;

namespace {

int sign_of(int c) { return (c > 0) - (c < 0); }

// Factors are short: a byte loop beats a call to memcmp.
bool factor_greater(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x > y;
    }
    return a.size() > b.size();
}

// Appends term to out with its factors in descending byte order. scratch
// is reused between calls so that a long reduction allocates nothing per term.
void append_sorted(std::string_view term, std::string& out,
                   std::vector<std::string_view>& scratch) {
    std::string_view body = body_of(term);
    if (term.size() <= 2 || body.find('*') == std::string_view::npos) {
        out.append(term);
        return;
    }
    scratch.clear();
    std::size_t start = 0;
    for (;;) {
        std::size_t star = body.find('*', start);
        if (star == std::string_view::npos) {
            scratch.push_back(body.substr(start));
            break;
        }
        scratch.push_back(body.substr(start, star - start));
        start = star + 1;
    }
    // Products from multiply are often in order already.
    if (!std::is_sorted(scratch.begin(), scratch.end(), factor_greater))
        std::sort(scratch.begin(), scratch.end(), factor_greater);
    out.push_back(term[0]);
    for (std::size_t i = 0; i < scratch.size(); ++i) {
        if (i) out.push_back('*');
        out.append(scratch[i]);
    }
}

// One term of the working array: where it lies in the sorted-factor copy,
// with the first sixteen bytes of its body packed big-endian so that most
// comparisons of the term sort need no access to the text.
struct Entry {
    std::uint64_t key0, key1;
    std::size_t off;
    std::size_t len;
};

std::uint64_t body_key(std::string_view body, std::size_t from) {
    std::uint64_t k = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        k = (k << 8) | (i < body.size() ? static_cast<unsigned char>(body[i]) : 0u);
    return k;
}

bool same_key(const Entry& a, const Entry& b) { return a.key0 == b.key0 && a.key1 == b.key1; }

}  // namespace

int cmp_factor(std::string_view a, std::string_view b) { return sign_of(b.compare(a)); }

int cmp_body(std::string_view a, std::string_view b) { return cmp_factor(body_of(a), body_of(b)); }

int is_opposite(std::string_view key, std::string_view other) {
    if (key.empty() || other.empty()) return 1;
    if (key[0] == other[0]) return 1;
    return body_of(key) == body_of(other) ? 0 : 1;
}

void sortterm(const AlgebraContext& ctx, std::string& term) {
    try {
        std::string out;
        out.reserve(term.size());
        std::vector<std::string_view> scratch;
        append_sorted(term, out, scratch);
        term.swap(out);
    } catch (const std::bad_alloc&) {
        oom(ctx, "mem_check");
    }
}

bool is_canonical(const AlgebraContext& ctx, std::string_view expr) {
    if (is_zero(expr)) return expr == "+0";
    if (!is_sign(expr[0])) return false;
    const bool keep_zero_terms = ctx.keep_zero_terms;
    std::string_view previous;  // body of the term before
    char previous_sign = 0;
    for (std::size_t pos = 0; pos < expr.size();) {
        const std::size_t end = term_end(expr, pos);
        const std::string_view term = expr.substr(pos, end - pos);
        pos = end;
        if (term.size() > max_term_length) return false;  // reduce has a message for it
        if (!keep_zero_terms && (term == "+0" || term == "-0")) return false;
        const std::string_view body = body_of(term);
        // Factors in descending order (reduce sorts terms of three bytes or more).
        if (term.size() > 2) {
            std::size_t start = 0;
            std::size_t star = body.find('*');
            while (star != std::string_view::npos) {
                const std::size_t next = body.find('*', star + 1);
                const std::string_view a = body.substr(start, star - start);
                const std::string_view b = body.substr(
                    star + 1, (next == std::string_view::npos ? body.size() : next) - star - 1);
                if (factor_greater(b, a)) return false;
                start = star + 1;
                star = next;
            }
        }
        // Bodies in descending order; copies of one body carry one sign.
        if (previous_sign != 0) {
            const int c = previous.compare(body);
            if (c < 0 || (c == 0 && previous_sign != term[0])) return false;
        }
        previous = body;
        previous_sign = term[0];
    }
    return true;
}

void reduce(const AlgebraContext& ctx, std::string& expr) {
    if (is_zero(expr)) {
        expr = "+0";
        return;
    }
    // A result already canonical (the engine's, or one reduced before) is
    // recognised in one pass instead of being sorted again.
    if (is_canonical(ctx, expr)) return;
    algebra_detail::reduce_by_sorting(ctx, expr);
}

void algebra_detail::reduce_by_sorting(const AlgebraContext& ctx, std::string& expr) {
    if (is_zero(expr)) {
        expr = "+0";
        return;
    }
    const bool keep_zero_terms = ctx.keep_zero_terms;
    try {
        const std::size_t count = count_terms(expr);

        // Split into terms (as the term reader would), sorting each term's
        // factors into one contiguous copy.
        std::string sorted;
        sorted.reserve(expr.size());
        std::vector<Entry> entries;
        entries.reserve(count);
        std::vector<std::string_view> scratch;
        std::size_t pos = 0;
        for (std::size_t i = 0; i < count && pos < expr.size(); ++i) {
            std::size_t end = term_end(expr, pos);
            std::string_view term(expr.data() + pos, end - pos);
            if (term.size() > max_term_length) oom(ctx, ctx.long_term_tag);
            std::size_t off = sorted.size();
            append_sorted(term, sorted, scratch);
            std::string_view sorted_term(sorted.data() + off, term.size());
            std::string_view b = body_of(sorted_term);
            entries.push_back({body_key(b, 0), body_key(b, 8), off, term.size()});
            pos = end;
        }

        auto body = [&](const Entry& e) {
            return std::string_view(sorted.data() + e.off + 1, e.len - 1);
        };
        std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            if (a.key0 != b.key0) return a.key0 > b.key0;
            if (a.key1 != b.key1) return a.key1 > b.key1;
            // Equal keys: the bodies agree in their first 16 bytes (or
            // end within them, which the full comparison settles).
            return body(a).compare(body(b)) > 0;
        });

        // Within each run of equal bodies the positive and negative copies
        // cancel pairwise; the surplus of the larger group survives.
        expr.clear();
        auto emit = [&](const Entry& e, std::size_t copies) {
            std::string_view t(sorted.data() + e.off, e.len);
            if (!keep_zero_terms && (t == "+0" || t == "-0")) return;
            for (std::size_t c = 0; c < copies; ++c) expr.append(t);
        };
        for (std::size_t i = 0; i < entries.size();) {
            std::size_t j = i + 1;
            while (j < entries.size() && same_key(entries[j], entries[i]) &&
                   body(entries[j]) == body(entries[i]))
                ++j;
            // Signs other than '+' and '-' come only from a first term
            // written without its sign; such a term cancels like any other
            // term of a different sign, taking one copy of the larger group.
            const Entry* plus = nullptr;
            const Entry* minus = nullptr;
            const Entry* odd = nullptr;
            std::size_t p = 0, m = 0, odd_count = 0;
            for (std::size_t k = i; k < j; ++k) {
                char s = sorted[entries[k].off];
                if (s == '+') ++p, plus = &entries[k];
                else if (s == '-') ++m, minus = &entries[k];
                else ++odd_count, odd = &entries[k];
            }
            if (odd_count) {
                if (p >= m && p > 0) --p, --odd_count;
                else if (m > 0) --m, --odd_count;
            }
            if (odd_count) emit(*odd, odd_count);
            if (p > m) emit(*plus, p - m);
            else if (m > p) emit(*minus, m - p);
            i = j;
        }
        if (expr.empty()) expr = "+0";
    } catch (const std::bad_alloc&) {
        oom(ctx, "mem_check");
    }
}

std::string add_expr(const AlgebraContext& ctx, std::string_view a, std::string_view b) {
    std::string sum;
    try {
        sum.reserve(a.size() + b.size());
        sum.append(a);
        sum.append(b);
    } catch (const std::bad_alloc&) {
        oom(ctx, "m_check");
    }
    reduce(ctx, sum);
    sum.shrink_to_fit();
    return sum;
}

std::string subtract(const AlgebraContext& ctx, std::string_view a, std::string& b) {
    const bool a_zero = is_zero(a);
    const bool b_zero = is_zero(b);
    try {
        if (a_zero && b_zero) return "+0";
        if (b_zero) return std::string(a);
        negate(b);
        if (a_zero) return b;
        std::string diff;
        diff.reserve(a.size() + b.size());
        diff.append(a);
        diff.append(b);
        return diff;
    } catch (const std::bad_alloc&) {
        oom(ctx, "m_check");
    }
}

}  // namespace tarvel
