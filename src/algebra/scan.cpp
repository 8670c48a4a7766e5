// Walking expression strings: terms, factors, signs, zero and unity.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "algebra/algebra.h"
#include "algebra/detail.h"

namespace tarvel {

using namespace algebra_detail;

std::size_t getterm(const AlgebraContext& ctx, std::string_view expr, std::size_t pos,
                    std::string& out) {
    out.clear();
    if (pos >= expr.size()) return pos;
    // The term ends at the nearer of the next '+' and '-'. Only an over-long
    // term needs to know which of them exist at all (its message names the
    // branch); searching the rest for both every time made a pass over an
    // expression of one sign quadratic.
    const std::size_t end = term_end(expr, pos);
    if (end - pos > max_term_length) {
        std::string_view rest = expr.substr(pos + 1);
        const std::size_t plus = rest.find('+');
        const std::size_t minus = rest.find('-');
        const char* tag = plus == std::string_view::npos && minus == std::string_view::npos
                              ? "getterm,1"
                          : plus != std::string_view::npos && minus != std::string_view::npos
                              ? (plus < minus ? "getterm,2" : "getterm,3")
                          : plus != std::string_view::npos ? "getterm,4"
                                                           : "getterm,5";
        oom(ctx, tag);
    }
    out.assign(expr.substr(pos, end - pos));
    return end;
}

std::size_t getfactor(std::string_view term, std::size_t pos, std::string& out) {
    out.clear();
    if (pos >= term.size()) return pos;
    std::size_t star = term.find('*', pos + 1);
    if (star == std::string_view::npos) star = term.size();
    out.assign(term.substr(pos + 1, star - pos - 1));
    return star;
}

// Eight bytes at a time: a byte of w ^ c is zero exactly where c stands, and
// (b & 0x7f) + 0x7f sets the high bit of every byte b but zero without a
// carry into the next byte; the high bits left clear are the matches, and
// a multiplication adds them up. (std::count is vectorised for long texts
// but costs more than the count itself on terms of a few dozen bytes, and
// every term of a large result has its power of s counted.)
std::size_t count_char(std::string_view s, char c) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, low7 = 0x7f7f7f7f7f7f7f7fULL;
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t count = 0, i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t pattern = ones * static_cast<unsigned char>(c);
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            const std::uint64_t x = w ^ pattern;
            const std::uint64_t match = ~(((x & low7) + low7) | x | low7);  // 0x80 per match
            count += static_cast<std::size_t>(((match >> 7) * ones) >> 56);
        }
    }
    for (; i < n; ++i) count += p[i] == c;
    return count;
}

std::size_t count_terms(std::string_view expr) {
    std::size_t n = 0;
    for (char c : expr) n += is_sign(c);
    return n;
}

std::size_t s_power(std::string_view term) { return count_char(term, 's'); }

bool has_k(std::string_view term) { return term.find('k') != std::string_view::npos; }

void strip_char(std::string& s, char c) { std::erase(s, c); }

void negate(std::string& expr, std::size_t from) {
    for (std::size_t i = from; i < expr.size(); ++i) {
        char& c = expr[i];
        if (c == '+') c = '-';
        else if (c == '-') c = '+';
    }
}

bool is_zero(std::string_view expr) { return expr.empty() || expr == "+0" || expr == "-0"; }

bool not_unity(std::string_view term) { return !(term.empty() || term == "+1" || term == "-1"); }

}  // namespace tarvel
