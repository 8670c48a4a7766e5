#include "rad2/sorting.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/progress.h"
#include "rad2/rad2.h"

namespace tarvel::rad2 {

int var_power(std::string_view term, std::string_view variable) {
    int count = 0;
    int run = 0;  // matches in the current run of consecutive positions
    std::size_t last = 0;
    // From match to match: a position that is none ends the run.
    const auto match = [&](std::size_t i) {
        run = run > 0 && i == last + 1 ? run + 1 : 1;
        if (run == 1) ++count;
        else if (run == 2) --count;
        last = i;
    };
    const std::size_t m = variable.size();
    if (m == 0 || m > 16) {
        for (std::size_t i = term.find(variable); i != std::string_view::npos;
             i = term.find(variable, i + 1))
            match(i);
        return count;
    }
    // A name of a few bytes in a term of a few dozen: each place that starts
    // with its first byte is compared here, byte by byte, at most m bytes a
    // place (a library search cost a call for each such place).
    if (m > term.size()) return 0;
    const char first = variable[0];
    const auto try_place = [&](std::size_t i) {
        std::size_t k = 0;
        while (k < m && term[i + k] == variable[k]) ++k;
        if (k == m) match(i);
    };
    const std::size_t places = term.size() - m + 1;  // where the name may start
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight places a word: a byte equal to the first one leaves a zero in
        // w ^ pattern, which (x - ones) & ~x & highs marks (a mark above the
        // lowest may be false: each place marked is compared in full).
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        const std::uint64_t pattern = ones * static_cast<unsigned char>(first);
        for (; i + 8 <= places; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, term.data() + i, 8);
            const std::uint64_t x = w ^ pattern;
            for (std::uint64_t hit = (x - ones) & ~x & highs; hit != 0; hit &= hit - 1)
                try_place(i + static_cast<std::size_t>(std::countr_zero(hit) >> 3));
        }
    }
    for (; i < places; ++i)
        if (term[i] == first) try_place(i);
    return count;
}

namespace {

// Buckets by power, highest first; no power is too high to be kept.
using Buckets = std::map<int, std::string, std::greater<int>>;

}  // namespace

void write_rule(std::FILE* out) {
    std::fputs("\n************************************************\n\n", out);
}

void sort_terms(const AlgebraContext& ctx, std::FILE* out, std::string& expr, bool by_variable,
                std::string_view variable) {
    Buckets by_s, by_var;
    std::string term;
    size_t pos = 0;
    for (;;) {
        pos = getterm(ctx, expr, pos, term);
        if (term.empty()) break;
        by_s[s_power(term)] += term;
        if (by_variable) by_var[var_power(term, variable)] += term;
    }
    expr.clear();
    std::fputs("\nTERMS SORTED ACCORDING TO POWERS OF s\n", out);
    for (const auto& [power, group] : by_s) {
        std::fprintf(out, "\ns**%1d terms:\n", power);
        print_expr(ctx, out, group);
        expr += group;
    }
    if (by_variable) {
        const std::string var(variable);
        std::fprintf(out, "\nTERMS SORTED ACCORDING TO POWERS OF %s \n", var.c_str());
        for (const auto& [power, group] : by_var) {
            std::fprintf(out, "\n%s**%1d terms:\n", var.c_str(), power);
            print_expr(ctx, out, group);
        }
    }
    write_rule(out);
}

namespace {

bool is_signed(std::string_view expr) {
    return !expr.empty() && (expr[0] == '+' || expr[0] == '-');
}

// The term starts of expr grouped by a power (descending), each group in
// text order: a counting sort over the powers found in a first pass.
struct Grouping {
    std::vector<int> powers;          // of the groups, descending
    std::vector<std::size_t> bounds;  // group g holds places[bounds[g] .. bounds[g + 1])
    // Each term's start in the text and its length, as start << 16 | length
    // (a term is shorter than 65,536 bytes): one array where a start array
    // and a length array took a third more pages to fault in.
    std::unique_ptr<std::uint64_t[]> places;
    std::size_t terms = 0;
    std::unique_ptr<double[]> values;  // of the terms at places, when they were handed over
    std::size_t start(std::size_t i) const { return static_cast<std::size_t>(places[i] >> 16); }
    std::size_t length(std::size_t i) const { return places[i] & 0xffff; }
};

// `powers`, when given, holds power_of of each term in text order, and
// `lengths` each term's length (as many as the powers, when both are
// given). Powers are counts of factors, at least 0 and below
// max_term_length: they index the counts directly, and each term's length
// is kept (it fits 16 bits), so the text is scanned for term ends once, or
// not at all.
template <class PowerOf>
Grouping group_terms(const AlgebraContext& ctx, std::string_view expr, PowerOf power_of,
                     const std::vector<double>* values = nullptr,
                     const std::vector<std::uint16_t>* powers = nullptr,
                     const std::vector<std::uint16_t>* lengths = nullptr) {
    static_assert(max_term_length <= UINT16_MAX);
    std::vector<std::size_t> count;  // terms of each power
    const auto add = [&](std::size_t p) {
        if (p >= count.size()) count.resize(p + 1, 0);
        ++count[p];
    };
    std::vector<std::uint16_t> own_power, own_length;  // worked out from the text
    const std::uint16_t* power = nullptr;              // per term, in text order
    const std::uint16_t* length = nullptr;
    std::size_t n = 0;  // terms
    const bool handed = lengths && (!powers || lengths->size() == powers->size());
    if (handed && lengths_fit(expr, *lengths)) {
        for (std::size_t pos = 0; n < lengths->size(); ++n) {
            const std::size_t len = (*lengths)[n];
            check_term_length(ctx, expr, pos, pos + len);
            if (powers) {
                add((*powers)[n]);
            } else {
                const auto p = static_cast<std::size_t>(power_of(expr.substr(pos, len)));
                add(p);
                own_power.push_back(static_cast<std::uint16_t>(p));
            }
            pos += len;
        }
        power = powers ? powers->data() : own_power.data();
        length = lengths->data();
    } else {
        // Lengths that do not fit the text were handed over for another
        // one, and so were the powers beside them: both are worked out.
        if (handed) powers = nullptr;
        for (std::size_t pos = 0; pos < expr.size();) {
            const std::size_t i = own_power.size();
            const std::size_t end = term_end(expr, pos);
            check_term_length(ctx, expr, pos, end);
            const std::size_t p =
                powers && i < powers->size()
                    ? (*powers)[i]
                    : static_cast<std::size_t>(power_of(expr.substr(pos, end - pos)));
            add(p);
            own_power.push_back(static_cast<std::uint16_t>(p));
            own_length.push_back(static_cast<std::uint16_t>(end - pos));
            pos = end;
        }
        if (powers && powers->size() != own_power.size())  // not this text's: work them out
            return group_terms(ctx, expr, power_of, values);
        power = own_power.data();
        length = own_length.data();
        n = own_power.size();
    }
    Grouping g;
    std::vector<std::size_t> next(count.size());  // next free slot of each power
    std::size_t at = 0;
    for (std::size_t p = count.size(); p-- > 0;) {  // highest power first
        if (count[p] == 0) continue;
        g.powers.push_back(static_cast<int>(p));
        g.bounds.push_back(at);
        next[p] = at;
        at += count[p];
    }
    g.bounds.push_back(at);
    g.terms = at;
    g.places = std::make_unique_for_overwrite<std::uint64_t[]>(at);
    // Values count only when there is one for each term.
    if (values && values->size() != at) values = nullptr;
    if (values) g.values = std::make_unique_for_overwrite<double[]>(at);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t slot = next[power[i]]++;
        g.places[slot] = std::uint64_t{pos} << 16 | length[i];
        if (values) g.values[slot] = (*values)[i];
        pos += length[i];
    }
    return g;
}

// Writes the groups as sort_terms lists them; with `sums`, the value of each
// group, added term by term in the order print_numeric adds them, each value
// taken from the grouping or else looked up.
void list_groups(const AlgebraContext& ctx, std::FILE* out, std::string_view expr, bool negated,
                 const Grouping& g, const std::function<void(int)>& heading, ValueLookup* lookup,
                 std::vector<double>* sums) {
    const double total = static_cast<double>(g.terms);
    std::size_t done = 0;
    for (std::size_t k = 0; k < g.powers.size(); ++k) {
        heading(g.powers[k]);
        TermPrinter printer(ctx, out, negated);
        double sum = 0.0;
        const std::size_t end = g.bounds[k + 1];
        for (std::size_t i = g.bounds[k]; i < end; ++i) {
            if (i + 32 < end) __builtin_prefetch(expr.data() + g.start(i + 32));
            const std::string_view term = expr.substr(g.start(i), g.length(i));
            printer.add(term);
            if (lookup) {
                const double v = g.values ? g.values[i] : lookup->term(term);
                sum += (term[0] == '-') != negated ? -v : v;
            }
            if ((++done & 0xffff) == 0) report_progress(done / total);
        }
        printer.finish();
        if (sums) sums->push_back(sum);
    }
}

}  // namespace

void report_sorted(const AlgebraContext& ctx, std::FILE* out, std::string_view expr,
                   bool by_variable, std::string_view variable, ValueTable* values) {
    report_sorted(ctx, out, ReportedText{expr}, by_variable, variable, values);
}

void report_sorted(const AlgebraContext& ctx, std::FILE* out, const ReportedText& reported,
                   bool by_variable, std::string_view variable, ValueTable* values) {
    const std::string_view expr = reported.text;
    const bool negated = reported.negated;
    if (!is_signed(expr)) {
        // A first term without a sign is joined to its neighbour when the
        // groups are joined again: only the plain path gives that text.
        std::string copy(expr);
        if (negated) negate(copy);
        sort_terms(ctx, out, copy, by_variable, variable);
        if (values) print_numeric(out, copy, *values);
        return;
    }
    const bool numeric = values && !(expr == "+0" || expr == "-0" || expr == "+1" || expr == "-1");
    std::optional<ValueLookup> lookup;
    if (numeric) lookup.emplace(*values, value_options);
    std::vector<double> sums;
    std::vector<int> s_powers;
    {
        const Grouping by_s =
            group_terms(ctx, expr, s_power, numeric ? reported.term_values : nullptr,
                        reported.term_s_powers, reported.term_lengths);
        std::fputs("\nTERMS SORTED ACCORDING TO POWERS OF s\n", out);
        list_groups(
            ctx, out, expr, negated, by_s,
            [&](int p) { std::fprintf(out, "\ns**%1d terms:\n", p); }, numeric ? &*lookup : nullptr,
            &sums);
        s_powers = by_s.powers;
    }
    if (by_variable) {
        const Grouping by_var = group_terms(
            ctx, expr, [&](std::string_view term) { return var_power(term, variable); }, nullptr,
            reported.term_lengths ? reported.term_var_powers : nullptr, reported.term_lengths);
        const std::string var(variable);
        std::fprintf(out, "\nTERMS SORTED ACCORDING TO POWERS OF %s \n", var.c_str());
        list_groups(
            ctx, out, expr, negated, by_var,
            [&](int p) { std::fprintf(out, "\n%s**%1d terms:\n", var.c_str(), p); }, nullptr,
            nullptr);
    }
    write_rule(out);
    if (!numeric) return;
    std::fputs("NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n", out);
    for (std::size_t k = 0; k < sums.size(); ++k)
        std::fprintf(out, "%c %6g * s**%d ", sums[k] < 0 ? '-' : '+', std::fabs(sums[k]),
                     s_powers[k]);
    std::fputs("\n\n************************************************\n\n", out);
}

}  // namespace tarvel::rad2
