#include "rad2/approx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "common/progress.h"
#include "rad2/rad2.h"
#include "rad2/sorting.h"

namespace tarvel::rad2 {

namespace {

std::vector<std::string> split_terms(const AlgebraContext& ctx, std::string_view expr) {
    std::vector<std::string> terms;
    std::string term;
    size_t pos = 0;
    for (;;) {
        pos = getterm(ctx, expr, pos, term);
        if (term.empty()) break;
        terms.push_back(term);
    }
    return terms;
}

bool single_term(std::string_view expr) {
    return expr.size() < 2 || expr.find_first_of("+-", 1) == std::string_view::npos;
}

}  // namespace

void prune_group(const AlgebraContext& ctx, std::string& group, double t, ValueTable& table) {
    if (is_zero(group) || single_term(group)) return;
    struct Entry {
        std::string term;
        double value;
    };
    std::vector<Entry> entries;
    for (auto& term : split_terms(ctx, group)) {
        // A term's size is its magnitude: a negative element value must not
        // make a large term look small.
        double v = std::fabs(term_value(term, table, value_options));
        entries.push_back({std::move(term), v});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.value > b.value; });
    const double limit = t * entries.front().value;
    group = entries.front().term;
    for (size_t i = 1; i < entries.size() && !(entries[i].value < limit); ++i)
        group += entries[i].term;
}

void sort_bodies(const AlgebraContext& ctx, std::string& expr) {
    auto terms = split_terms(ctx, expr);
    std::stable_sort(terms.begin(), terms.end(),
                     [](const std::string& a, const std::string& b) { return cmp_body(a, b) < 0; });
    expr.clear();
    for (const auto& term : terms) expr += term;
}

std::string approximate_by_groups(const AlgebraContext& ctx, std::string_view expr, double t,
                                  ValueTable& table) {
    if (is_zero(expr) || single_term(expr)) return std::string(expr);
    // Plain and k groups per power of s; every power found is kept.
    std::map<int, std::string> plain, with_k;
    for (const auto& term : split_terms(ctx, expr))
        (has_k(term) ? with_k : plain)[static_cast<int>(s_power(term))] += term;
    int top = -1;
    if (!plain.empty()) top = std::max(top, plain.rbegin()->first);
    if (!with_k.empty()) top = std::max(top, with_k.rbegin()->first);
    std::string result;
    for (int p = 0; p <= top; ++p) {
        for (auto* groups : {&plain, &with_k}) {
            auto it = groups->find(p);
            if (it == groups->end()) continue;
            prune_group(ctx, it->second, t, table);
            result += it->second;
        }
    }
    sort_bodies(ctx, result);
    return result;
}

namespace {

struct Group {
    double largest = 0;
    std::size_t first_largest = 0;  // the term prune_group puts first
    std::size_t terms = 0;
};

// What the approximation finds of each term of a text, in text order: the
// facts of each term (handed over, or worked out here into `own`) and
// whether it stays.
struct Verdicts {
    std::vector<char> keep;      // the term stays
    TermFacts own;               // values, powers of s, k and lengths found in the text
    const TermFacts* of = &own;  // the facts in use
};

// Which terms the approximation keeps, found in two passes: values and the
// largest of each group from the text (or from `facts`) first, then the
// verdicts from what the first pass kept. It gives approximate_by_groups'
// terms when every value is known (no question to ask in that one's order)
// and the kept terms come out in body order, as they do from a reduced
// result, such as the engine's; otherwise it declines (false).
bool kept_terms(const AlgebraContext& ctx, std::string_view expr, double t, ValueTable& table,
                Verdicts& v, const TermFacts* facts = nullptr) {
    static_assert(max_term_length <= UINT16_MAX);
    if (expr.empty() || (expr[0] != '+' && expr[0] != '-')) return false;
    std::vector<Group> groups;  // index 2 * power + (1 when the term holds k)
    const auto join = [&](std::size_t i, double value, std::size_t g) {
        // A term's size is its magnitude: a negative element value must not
        // make a large term look small.
        const double size = std::fabs(value);
        if (g >= groups.size()) groups.resize(g + 1);
        Group& group = groups[g];
        if (group.terms == 0 || size > group.largest) {
            group.largest = size;
            group.first_largest = i;
        }
        ++group.terms;
    };
    std::size_t count = 0;
    // Facts whose lengths do not fit the text are not this text's: they are
    // set aside.
    if (facts && lengths_fit(expr, facts->lengths)) {
        for (std::size_t pos = 0; count < facts->size(); ++count) {
            const std::size_t len = facts->lengths[count];
            check_term_length(ctx, expr, pos, pos + len);
            join(count, facts->values[count],
                 2 * std::size_t{facts->s_powers[count]} + facts->with_k[count]);
            pos += len;
            if ((count & 0xffff) == 0xffff)
                report_progress(0.5 * static_cast<double>(pos) / expr.size());
        }
        v.of = facts;
    } else {
        facts = nullptr;  // the text's own facts: the order check below runs on them
        ValueLookup lookup(table, value_options);
        const bool any_k = expr.find('k') != std::string_view::npos;  // else no term is asked
        TermFacts& own = v.own;
        for (std::size_t pos = 0; pos < expr.size(); ++count) {
            const std::size_t end = term_end(expr, pos);
            check_term_length(ctx, expr, pos, end);
            const std::string_view term(expr.data() + pos, end - pos);
            double value = 0;
            if (!lookup.known(term, value)) return false;
            const auto power = static_cast<std::uint16_t>(s_power(term));
            const std::uint8_t with_k = any_k && term.find('k') != std::string_view::npos;
            join(count, value, 2 * std::size_t{power} + with_k);
            own.values.push_back(value);
            own.s_powers.push_back(power);
            own.with_k.push_back(with_k);
            own.lengths.push_back(static_cast<std::uint16_t>(end - pos));
            pos = end;
            if ((count & 0xffff) == 0xffff)
                report_progress(0.5 * static_cast<double>(pos) / expr.size());
        }
        v.of = &own;
    }
    // Which terms stay, and whether they stand in body order as they are:
    // the engine's text is canonical, so they do.
    const TermFacts& f = *v.of;
    v.keep.assign(count, 0);
    std::string_view previous;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count; pos += f.lengths[i], ++i) {
        const Group& group = groups[2 * std::size_t{f.s_powers[i]} + f.with_k[i]];
        v.keep[i] = i == group.first_largest || !(std::fabs(f.values[i]) < t * group.largest);
        if (v.keep[i] && !facts) {
            const std::string_view term(expr.data() + pos, f.lengths[i]);
            if (!previous.empty()) {
                const int c = cmp_body(previous, term);
                if (c > 0 || (c == 0 && previous != term)) return false;
            }
            previous = term;
        }
    }
    return true;
}

// What the report takes of the kept terms: their values, powers of s and
// lengths.
void hand_over(const Verdicts& v, KeptTerms* kept) {
    if (!kept) return;
    kept->clear();
    const TermFacts& f = *v.of;
    const std::size_t n = static_cast<std::size_t>(std::count(v.keep.begin(), v.keep.end(), 1));
    const bool counts = f.counts.size() == v.keep.size();
    kept->values.reserve(n);
    kept->s_powers.reserve(n);
    kept->lengths.reserve(n);
    if (counts) kept->counts.reserve(n);
    for (std::size_t i = 0; i < v.keep.size(); ++i)
        if (v.keep[i]) {
            kept->values.push_back(f.values[i]);
            kept->s_powers.push_back(f.s_powers[i]);
            kept->lengths.push_back(f.lengths[i]);
            if (counts) kept->counts.push_back(f.counts[i]);
        }
}

}  // namespace

void approximate_in_place(const AlgebraContext& ctx, std::string& expr, double t, ValueTable& table,
                          KeptTerms* kept) {
    if (kept) kept->clear();
    if (is_zero(expr) || single_term(expr)) return;
    Verdicts v;
    if (!kept_terms(ctx, expr, t, table, v)) {
        expr = approximate_by_groups(ctx, expr, t, table);
        return;
    }
    std::size_t write = 0, pos = 0;
    for (std::size_t i = 0; i < v.keep.size(); pos += v.of->lengths[i], ++i)
        if (v.keep[i]) {
            std::memmove(expr.data() + write, expr.data() + pos, v.of->lengths[i]);
            write += v.of->lengths[i];
        }
    expr.resize(write);
    hand_over(v, kept);
}

namespace {

// The kept terms of expr copied, or nothing when every term stays.
std::optional<std::string> copy_kept(std::string_view expr, const Verdicts& v) {
    if (std::find(v.keep.begin(), v.keep.end(), 0) == v.keep.end()) return std::nullopt;
    const std::vector<std::uint16_t>& lengths = v.of->lengths;
    std::size_t length = 0;
    for (std::size_t i = 0; i < v.keep.size(); ++i)
        if (v.keep[i]) length += lengths[i];
    std::string out;
    out.reserve(length);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < v.keep.size(); pos += lengths[i], ++i)
        if (v.keep[i]) out.append(expr.data() + pos, lengths[i]);
    return out;
}

}  // namespace

std::string approximate(const AlgebraContext& ctx, std::string_view expr, double t,
                        ValueTable& table, KeptTerms* kept) {
    if (kept) kept->clear();
    if (is_zero(expr) || single_term(expr)) return std::string(expr);
    Verdicts v;
    if (!kept_terms(ctx, expr, t, table, v)) return approximate_by_groups(ctx, expr, t, table);
    std::optional<std::string> out = copy_kept(expr, v);
    hand_over(v, kept);
    return out ? std::move(*out) : std::string(expr);
}

bool approximate_shared(const AlgebraContext& ctx, SharedText& expr, double t, ValueTable& table,
                        KeptTerms* kept, const TermFacts* facts) {
    if (kept) kept->clear();
    if (!expr.shared() || expr.negated()) {
        approximate_in_place(ctx, expr.edit(), t, table, kept);
        return false;
    }
    const std::string_view text = expr.view();
    if (is_zero(text) || single_term(text)) return false;
    Verdicts v;
    const TermFacts* given = facts && facts->has_values() ? facts : nullptr;
    if (!kept_terms(ctx, text, t, table, v, given)) {
        expr.assign(approximate_by_groups(ctx, text, t, table));
        return false;
    }
    std::optional<std::string> out = copy_kept(text, v);
    // Every term stays and the facts handed in are this text's: they are
    // the kept terms' too, and copying them would only touch fresh memory.
    if (!out && given && v.of == given) return true;
    hand_over(v, kept);
    if (out) expr.assign(std::move(*out));
    return false;
}

}  // namespace tarvel::rad2
