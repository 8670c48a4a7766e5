#include "rad2/approx.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "rad2/sorting.h"

namespace tarvel {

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
        double v = std::fabs(term_value(term, table, Stage::rad2));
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

std::string approximate(const AlgebraContext& ctx, std::string_view expr, double t,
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

}  // namespace tarvel
