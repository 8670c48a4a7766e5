#include "common/values.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "common/factors.h"
#include "common/help.h"

namespace tarvel {

namespace {

// The decimal exponent of a suffix; 0 for "mil" and for no suffix. `length`
// is how many characters the suffix takes.
int suffix_exponent(std::string_view rest, size_t& length, bool& mil) {
    auto at = [&](size_t i) {
        return i < rest.size()
                   ? static_cast<char>(std::tolower(static_cast<unsigned char>(rest[i])))
                   : '\0';
    };
    length = 1;
    mil = false;
    switch (at(0)) {
        case 't': return 12;
        case 'g': return 9;
        case 'm':
            if (at(1) == 'e' && at(2) == 'g') {
                length = 3;
                return 6;
            }
            if (at(1) == 'i' && at(2) == 'l') {
                length = 3;
                mil = true;
                return 0;
            }
            return -3;
        case 'k': return 3;
        case 'u': return -6;
        case 'n': return -9;
        case 'p': return -12;
        case 'f': return -15;
        default: length = 0; return 0;
    }
}

// The number `digits` (a plain decimal, as strtod took it) times 10^shift,
// read as one decimal so that no rounding of a product comes in; nullopt
// for forms that are no plain decimal (hexadecimal, inf, nan).
bool shifted_decimal(std::string_view digits, int shift, double& out) {
    size_t e = digits.find_first_of("eE");
    std::string_view mantissa = digits.substr(0, e);
    if (mantissa.find_first_not_of("+-.0123456789") != std::string_view::npos) return false;
    long exponent = shift;
    if (e != std::string_view::npos) {
        std::string tail(digits.substr(e + 1));
        char* end = nullptr;
        const long written = std::strtol(tail.c_str(), &end, 10);
        if (*end != '\0') return false;
        // strtol saturates at LONG_MAX; past a few thousand the double is 0
        // or infinite anyway, so clamp before adding the suffix's shift.
        exponent += std::clamp(written, -100000L, 100000L);
    }
    std::string text(mantissa);
    text += 'e';
    text += std::to_string(exponent);
    out = std::strtod(text.c_str(), nullptr);
    return true;
}

std::string_view trimmed(std::string_view text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

}  // namespace

NumberReading read_number_reading(std::string_view text) {
    NumberReading reading;
    const std::string buf(text);
    const char* start = buf.c_str();
    char* end = nullptr;
    const double number = std::strtod(start, &end);
    if (end == start) {
        reading.ignored = trimmed(text);
        return reading;
    }
    const size_t used = static_cast<size_t>(end - start);
    const std::string_view rest = text.substr(used);
    // The suffix follows the number directly: "10 k" stays 10.
    size_t length = 0;
    bool mil = false;
    const int exponent = suffix_exponent(rest, length, mil);
    reading.milli = length == 1 && exponent == -3;
    const size_t first = text.find_first_not_of(" \t");
    if (exponent == 0 ||
        !shifted_decimal(text.substr(first, used - first), exponent, reading.value))
        reading.value = exponent == 0 ? number : number * std::pow(10.0, exponent);
    if (mil) reading.value = number * 2.54e-5;
    reading.ignored = trimmed(rest.substr(length));
    reading.blank = length == 0 && !reading.ignored.empty() && (rest[0] == ' ' || rest[0] == '\t');
    return reading;
}

double read_number(std::string_view text) { return read_number_reading(text).value; }

std::string reading_notice(std::string_view answer, const NumberReading& reading) {
    if (reading.ignored.empty()) return {};
    char value[40];
    std::snprintf(value, sizeof value, "%g", reading.value);
    std::string line = std::string(trimmed(answer)) + " read as " + value;
    const char lead = reading.ignored[0];
    if (reading.blank) line += ": a suffix follows the number without a blank";
    else if (reading.milli || lead == 'M' || lead == 'm') line += ": M is milli, MEG is mega";
    return line;
}

double ask_value(std::string_view name, const ValueOptions& options) {
    std::string full(name);
    std::string rest = full.empty() ? std::string() : full.substr(1);
    const char* format = "\n\tWhat is the numerical value of %s ? ";
    const std::string* shown = &full;
    bool invert = false;
    // Without the gain-bandwidth question a k name is asked for by its whole
    // name and kept as typed.
    if (!full.empty() && full[0] == 'k' && options.gbp_question) {
        format = "\n\tWhat is the GBP (in Hz) of XNOA%s ? ";
        shown = &rest;
        invert = true;
    } else if (!full.empty() && full[0] == 's') {
        shown = &rest;
    } else if (!full.empty() && full[0] == 'G' && (full.size() < 2 || full[1] != 'M')) {
        format = "\n\tWhat is the numerical value of R%s ? ";
        shown = &rest;
        invert = true;
    }
    // Zero, no number at all, and a value that is no finite, non-zero number
    // once stored ("inf", "nan", 1e999, a resistance of 1e-320 or of inf)
    // are asked again: the evaluation could make nothing of them.
    for (;;) {
        std::printf(format, shown->c_str());
        const std::string answer = ask_line(stage_name(options.stage), "ask_value");
        if (offer_help(answer, help::numeric)) continue;
        const NumberReading reading = read_number_reading(answer);
        const double number = reading.value;
        if (number == 0.0) continue;
        const double stored = invert ? 1.0 / number : number;
        if (!std::isfinite(number) || !std::isfinite(stored) || stored == 0.0) continue;
        const std::string notice = reading_notice(answer, reading);
        if (!notice.empty()) std::printf("\t%s\n", notice.c_str());
        return stored;
    }
}

const NamedValue* find_value(const ValueTable& table, std::string_view name) {
    for (const auto& v : table)
        if (v.name == name) return &v;
    return nullptr;
}

double term_value(std::string_view term, ValueTable& table, const ValueOptions& options) {
    // The factors follow the sign; a term given without a sign is read whole.
    const size_t start = (!term.empty() && (term[0] == '+' || term[0] == '-')) ? 1 : 0;
    double product = 1.0;
    for_each_factor(term.substr(start), [&](std::string_view factor) {
        if (counts_one(factor, options)) return;
        if (const NamedValue* v = find_value(table, factor)) {
            product *= v->value;
            return;
        }
        double value = ask_value(factor, options);
        table.push_back({std::string(factor), value});
        if (options.capacitor_aliases) {
            // Terms with their s kept meet a capacitor as sC1, terms with it
            // removed as C1.
            if (factor[0] == 's') table.push_back({std::string(factor.substr(1)), value});
            else if (factor[0] == 'C') table.push_back({"s" + std::string(factor), value});
        }
        product *= value;
    });
    return product;
}

namespace {

// The first eight bytes of a name as one word (little-endian), zero beyond
// its end. Names are a few bytes long: most are told apart by this word and
// their length. Read as at most two loads that may overlap (the bytes they
// share are the same bytes), never past the name's end.
std::uint64_t head_word(std::string_view s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            return w;
        }
        if (n >= 4) {
            std::uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + n - 4, 4);
            return lo | (std::uint64_t{hi} << (8 * (n - 4)));
        }
    }
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(8, n); ++i)
        w |= std::uint64_t{p[i]} << (8 * i);
    return w;
}

std::uint64_t name_hash(std::string_view s, std::uint64_t head) {
    std::uint64_t h = head ^ (s.size() * 0x9e3779b97f4a7c15ULL);
    for (std::size_t i = 8; i < s.size(); ++i)
        h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ULL;
    // Mixed so that the low bits, which pick the slot, depend on every byte.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
}

// How many leading bytes a and b share, compared a word at a time: the
// first differing byte of two little-endian words is the lowest set byte
// of their exclusive or.
std::size_t common_prefix(std::string_view a, std::string_view b) {
    const std::size_t limit = std::min(a.size(), b.size());
    std::size_t same = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; same + 8 <= limit; same += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a.data() + same, 8);
            std::memcpy(&y, b.data() + same, 8);
            if (x != y) return same + static_cast<std::size_t>(std::countr_zero(x ^ y) >> 3);
        }
    }
    while (same < limit && a[same] == b[same]) ++same;
    return same;
}

}  // namespace

ValueLookup::ValueLookup(ValueTable& table, const ValueOptions& options)
    : table_(table), options_(options) {
    take_new_entries();
}

const double* ValueLookup::find(std::string_view name) {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t head = head_word(name);
    for (std::size_t i = name_hash(name, head) & mask;; i = (i + 1) & mask) {
        const std::uint32_t s = slots_[i];
        if (s == 0) return nullptr;
        if (heads_[s - 1] == head && names_[s - 1].size() == name.size() &&
            (name.size() <= 8 || names_[s - 1] == name))
            return &values_[s - 1];
    }
}

void ValueLookup::take_new_entries() {
    for (; taken_ < table_.size(); ++taken_) {
        const NamedValue& v = table_[taken_];
        if (find(v.name)) continue;  // the first entry of a name wins
        names_.push_back(v.name);
        heads_.push_back(head_word(v.name));
        values_.push_back(v.value);
        if (names_.size() * 2 > slots_.size()) {
            // Rehash at half load so that probes stay short.
            slots_.assign(std::max<std::size_t>(64, slots_.size() * 4), 0);
            for (std::size_t k = 0; k < names_.size(); ++k) {
                std::size_t i = name_hash(names_[k], heads_[k]) & (slots_.size() - 1);
                while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
                slots_[i] = static_cast<std::uint32_t>(k + 1);
            }
        } else {
            std::size_t i = name_hash(v.name, heads_.back()) & (slots_.size() - 1);
            while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = static_cast<std::uint32_t>(names_.size());
        }
    }
}

template <bool Ask>
bool ValueLookup::evaluate(std::string_view term, double& value) {
    // The same walk over the factors as term_value, so that the product is
    // formed in the same order and gives the same double. The leading
    // factors this term shares with the previous one (neighbours in a sorted
    // text share most) start from the product kept after them: the same
    // multiplications, done once.
    const size_t start = (!term.empty() && (term[0] == '+' || term[0] == '-')) ? 1 : 0;
    const std::string_view body = term.substr(start);
    const std::size_t same = common_prefix(body, previous_);
    std::size_t shared = 0;
    while (shared < ends_.size() && ends_[shared] <= same &&
           (ends_[shared] == body.size() || body[ends_[shared]] == '*'))
        ++shared;
    ends_.resize(shared);
    products_.resize(shared);
    previous_.assign(body);
    double product = shared > 0 ? products_.back() : 1.0;
    const std::size_t from = shared > 0 ? ends_.back() + 1 : 0;
    if (from > body.size()) {
        value = product;
        return true;
    }
    std::size_t end = from;
    const bool known = for_each_factor(body.substr(from), [&](std::string_view factor) {
        end += factor.size();
        const auto keep = [&] {
            ends_.push_back(end);
            products_.push_back(product);
            ++end;  // the '*' after it
            return true;
        };
        if (counts_one(factor, options_)) return keep();
        if (const double* v = find(factor)) {
            product *= *v;
            return keep();
        }
        if (!Ask) return false;
        // A factor alone is a term of its own: term_value asks for it and
        // adds what the stage keeps to the table.
        product *= term_value(factor, table_, options_);
        take_new_entries();
        return keep();
    });
    if (!known) {
        // What follows the factors known so far is not kept.
        previous_.resize(ends_.empty() ? 0 : ends_.back());
        return false;
    }
    value = product;
    return true;
}

double ValueLookup::term(std::string_view term) {
    double value = 0.0;
    evaluate<true>(term, value);
    return value;
}

bool ValueLookup::known(std::string_view term, double& value) {
    return evaluate<false>(term, value);
}

}  // namespace tarvel
