/*
 * Text helpers for the page: escaping for HTML, printf-style formatting into a string, number
 * forms with SI prefixes, and MathML for symbolic sums of products. group_by_s splits an
 * expression into terms and factors, strips the leading s letters of each factor into a power, and
 * collects term bodies by descending power. mathml_polynomial writes those groups as one MathML
 * row and stops after a term limit. term_count measures that limit the same way, with each term
 * weighted by its count. mathml_fraction joins two grouped expressions as numerator over
 * denominator.
 */
#include "html/markup.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "common/factors.h"

namespace tarvel::html {

// Replaces the four characters &, <, > and " with entities; the single quote passes unchanged.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control characters other than tab and newline are no HTML text.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') out += ' ';
                else out += c;
        }
    }
    return out;
}

// vsnprintf returns the length it needs, so a first pass into a 256-byte stack buffer covers short
// results, and a second pass handles longer ones.
std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char small[256];
    va_list copy;
    // The first vsnprintf uses up the argument list, so it works on a copy and ap stays whole for
    // the second pass.
    va_copy(copy, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    std::string out;
    // A negative result is a formatting error and gives an empty string.
    if (n < 0) {
        va_end(ap);
        return out;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        // One extra byte is needed because vsnprintf writes a terminating NUL; the resize after
        // the call drops it again.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap);
    return out;
}

// Example: 1234567 gives "1.23457e+06"; NaN and the infinities are written as words.
std::string num(double v) {
    if (std::isnan(v)) return "undefined";
    if (std::isinf(v)) return v > 0 ? "infinite" : "-infinite";
    return format("%.6g", v);
}

// The prefixes are listed from largest to smallest, and the first scale that |v| reaches wins.
std::string si(double v, const char* unit) {
    static const struct {
        double scale;
        const char* prefix;
    } units[] = {{1e12, "T"}, {1e9, "G"},       {1e6, "M"},  {1e3, "k"},   {1, ""},
                 {1e-3, "m"}, {1e-6, "\u00b5"}, {1e-9, "n"}, {1e-12, "p"}, {1e-15, "f"}};
    if (v == 0) return std::string("0 ") + unit;
    if (!std::isfinite(v)) return num(v);
    // The 0.9999995 factor catches values that %.6g would round up to the next prefix: 999.9999
    // reaches 999.9995 and prints as "1 k" rather than "1000".
    for (const auto& u : units)
        if (std::fabs(v) >= u.scale * 0.9999995)
            return format("%.6g %s%s", v / u.scale, u.prefix, unit);
    // Magnitudes below the femto scale fall through to plain %.6g with the unit.
    return format("%.6g %s", v, unit);
}

std::string hz(double f) { return si(f, "Hz"); }

// A name that starts with a digit is a number; otherwise its first character is the base and the
// rest is a subscript, written as a number when it is all digits.
std::string mathml_symbol(std::string_view name) {
    if (name.empty()) return "";
    if (std::isdigit(static_cast<unsigned char>(name[0])))
        return "<mn>" + std::string(name) + "</mn>";
    const std::string head(1, name[0]);
    if (name.size() == 1) return "<mi>" + head + "</mi>";
    const std::string_view rest = name.substr(1);
    const bool digits = rest.find_first_not_of("0123456789") == std::string_view::npos;
    std::string sub;
    for (char c : rest) {
        // Markup characters in the subscript become underscores, so no raw markup reaches the
        // output.
        if (c == '&' || c == '<' || c == '>') sub += '_';
        else sub += c;
    }
    return "<msub><mi>" + head + "</mi>" +
           (digits ? "<mn>" + sub + "</mn>" : "<mi>" + sub + "</mi>") + "</msub>";
}

std::vector<Group> group_by_s(std::string_view expr) {
    // std::greater orders the map by descending power of s.
    std::map<int, std::vector<std::pair<std::string, long>>, std::greater<int>> by_power;
    // Example: the term "-sC1*G2" gives sign -1, power 1 and body "C1*G2".
    for_each_term(expr, [&](std::string_view term) {
        long sign = 1;
        if (!term.empty() && (term[0] == '+' || term[0] == '-')) {
            sign = term[0] == '-' ? -1 : 1;
            term.remove_prefix(1);
        }
        // Zero terms are dropped entirely.
        if (term.empty() || term == "0") return;
        int power = 0;
        std::string body;
        for_each_factor(term, [&](std::string_view factor) {
            // Each leading s of a factor counts as one power and is removed, so a factor "s"
            // vanishes and "sC1" leaves "C1".
            while (!factor.empty() && factor[0] == 's') {
                ++power;
                factor.remove_prefix(1);
            }
            if (factor.empty() || factor == "1") return;
            if (!body.empty()) body += '*';
            body += factor;
        });
        if (body.empty()) body = "1";
        auto& list = by_power[power];
        // A body is merged only with the last entry of its power, so repeats count together only
        // when they follow each other in the expression.
        if (!list.empty() && list.back().first == body) list.back().second += sign;
        else list.emplace_back(body, sign);
    });
    std::vector<Group> out;
    for (auto& [power, terms] : by_power) out.push_back({power, std::move(terms)});
    return out;
}

// The count is weighted: a term standing three times counts 3, and its sign is ignored.
std::size_t term_count(const std::vector<Group>& groups) {
    std::size_t n = 0;
    for (const auto& g : groups)
        for (const auto& t : g.terms) n += static_cast<std::size_t>(std::labs(t.second));
    return n;
}

namespace {

// Splits the body at each '*', writes each piece with mathml_symbol and joins the pieces with
// invisible times; the loop test pos <= size also handles the piece after the last star.
std::string mathml_body(const std::string& body) {
    std::string out;
    size_t pos = 0;
    bool first = true;
    while (pos <= body.size()) {
        size_t star = body.find('*', pos);
        if (star == std::string::npos) star = body.size();
        if (!first) out += "<mo>&#x2062;</mo>";
        out += mathml_symbol(std::string_view(body).substr(pos, star - pos));
        first = false;
        pos = star + 1;
    }
    return out;
}

std::string s_power(int p) {
    if (p == 0) return "";
    if (p == 1) return "<mi>s</mi>";
    return "<msup><mi>s</mi><mn>" + std::to_string(p) + "</mn></msup>";
}

}  // namespace

std::string mathml_polynomial(const std::vector<Group>& groups, std::size_t limit) {
    std::string out = "<mrow>";
    std::size_t written = 0;
    bool first = true;
    bool cut = false;
    for (const auto& g : groups) {
        // The limit counts terms weighted by their counts, as term_count does, and a full limit
        // ends the whole row.
        if (written >= limit) {
            cut = true;
            break;
        }
        // A group of one term needs no brackets: -G1 s rather than (-G1) s.
        const bool bracket = g.terms.size() > 1 && g.power > 0;
        std::string inner;
        bool inner_first = true;
        for (const auto& [body, count] : g.terms) {
            if (written >= limit) {
                cut = true;
                inner += "<mo>+</mo><mi>&#x2026;</mi>";
                break;
            }
            const bool minus = count < 0;
            // The first term of a group gets an explicit sign only when it is negative.
            if (minus || !inner_first) inner += minus ? "<mo>&#x2212;</mo>" : "<mo>+</mo>";
            const long times = std::labs(count);
            if (times != 1) inner += "<mn>" + std::to_string(times) + "</mn><mo>&#x2062;</mo>";
            // A bare s**p: its unit factor is not written.
            const bool bare = body == "1" && g.power > 0 && !bracket;
            if (!bare) inner += mathml_body(body);
            if (bare) inner += s_power(g.power);
            else if (!bracket && g.power > 0) inner += "<mo>&#x2062;</mo>" + s_power(g.power);
            inner_first = false;
            // Increasing written by the count keeps repeated terms within the limit.
            written += static_cast<std::size_t>(times);
        }
        // A group that starts with a minus needs no joining plus, which avoids "+ −".
        const bool negative_start = inner.rfind("<mo>&#x2212;</mo>", 0) == 0;
        if (!first && !negative_start) out += "<mo>+</mo>";
        if (bracket)
            out += "<mrow><mo>(</mo>" + inner + "<mo>)</mo></mrow><mo>&#x2062;</mo>" +
                   s_power(g.power);
        else out += inner;
        first = false;
    }
    // No groups at all means the expression is zero.
    if (first) out += "<mn>0</mn>";
    // A cut at a group boundary has written no ellipsis yet; a cut inside a group already has one.
    if (cut && out.find("&#x2026;") == std::string::npos) out += "<mo>+</mo><mi>&#x2026;</mi>";
    out += "</mrow>";
    return out;
}

// The limit applies to numerator and denominator separately.
std::string mathml_fraction(std::string_view num_expr, std::string_view den_expr,
                            std::size_t limit) {
    const auto n = group_by_s(num_expr);
    const auto d = group_by_s(den_expr);
    std::string out = "<math display=\"block\">";
    // Only a denominator that is exactly one term 1, with power 0 and count +1, drops the fraction
    // bar.
    const bool unit_den = d.size() == 1 && d[0].power == 0 && d[0].terms.size() == 1 &&
                          d[0].terms[0].first == "1" && d[0].terms[0].second == 1;
    if (unit_den) out += mathml_polynomial(n, limit);
    else out += "<mfrac>" + mathml_polynomial(n, limit) + mathml_polynomial(d, limit) + "</mfrac>";
    out += "</math>";
    return out;
}

}  // namespace tarvel::html
