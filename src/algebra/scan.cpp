// Walking expression strings: terms, factors, signs, zero and unity.
#include <algorithm>

#include "algebra/algebra.h"
#include "algebra/detail.h"

namespace tarvel {

using namespace algebra_detail;

std::size_t getterm(const AlgebraContext& ctx, std::string_view expr, std::size_t pos,
                    std::string& out) {
    out.clear();
    if (pos >= expr.size()) return pos;
    // Look for the nearer of the next '+' and '-'; which one (if any) was
    // found names the branch in the over-long message.
    std::string_view rest = expr.substr(pos + 1);
    std::size_t plus = rest.find('+');
    std::size_t minus = rest.find('-');
    std::size_t end;
    const char* tag;
    if (plus == std::string_view::npos && minus == std::string_view::npos) {
        end = expr.size();
        tag = "getterm,1";
    } else if (plus != std::string_view::npos && minus != std::string_view::npos) {
        end = pos + 1 + std::min(plus, minus);
        tag = plus < minus ? "getterm,2" : "getterm,3";
    } else if (plus != std::string_view::npos) {
        end = pos + 1 + plus;
        tag = "getterm,4";
    } else {
        end = pos + 1 + minus;
        tag = "getterm,5";
    }
    if (end - pos > max_term_length) oom(ctx, tag);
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

std::size_t count_char(std::string_view s, char c) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

std::size_t count_terms(std::string_view expr) {
    std::size_t n = 0;
    for (char c : expr) n += is_sign(c);
    return n;
}

void strip_char(std::string& s, char c) { std::erase(s, c); }

void negate(std::string& expr) {
    for (char& c : expr) {
        if (c == '+') c = '-';
        else if (c == '-') c = '+';
    }
}

bool is_zero(std::string_view expr) { return expr.empty() || expr == "+0" || expr == "-0"; }

bool not_unity(std::string_view term) { return !(term.empty() || term == "+1" || term == "-1"); }

}  // namespace tarvel
