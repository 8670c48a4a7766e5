// Cramer's rule on the engine.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "common/fatal.h"
#include "engine/determinant.h"
#include "engine/graph.h"
#include "rad2/data_file.h"
#include "rad2/rad2.h"
#include "rad2/sorting.h"
#include "report/request_file.h"

namespace tarvel::rad2 {

namespace {

// Column k and the source vector trade places for the expansion, and back
// again however it ends.
struct ColumnSwap {
    Rad2& r;
    int k;
    ColumnSwap(Rad2& record, int column) : r(record), k(column) { run(); }
    void run() {
        if (k >= 0)
            for (size_t i = 0; i < r.n; ++i) std::swap(r.Y[i][static_cast<size_t>(k)], r.I[i]);
    }
    ~ColumnSwap() { run(); }
};

void check_unknown(const Rad2& r, int k) {
    if (k < -1 || k >= static_cast<int>(r.n))
        fail("\n\nNo unknown " + std::to_string(k + 1) + " in the matrix. (RAD2 : cramer_det)\n");
}

std::string size_line(const Rad2& r, int k, const DeterminantSize& size) {
    return (k < 0 ? std::string("The denominator")
                  : "The numerator of " + r.V[static_cast<size_t>(k)].substr(1)) +
           " has " + rough_count(size.products) + " products (about " +
           rough_count(size.characters, 1) + " characters); too large to write.";
}

}  // namespace

const std::string& cramer_det(Rad2& r, int k) {
    check_unknown(r, k);
    std::optional<std::string>& slot = r.result[static_cast<size_t>(k + 1)];
    if (slot) return *slot;

    const ColumnSwap swapped(r, k);
    // The size comes from the expansion graph before anything is expanded.
    std::string too_large;
    if (const DeterminantGraph graph(r.Y, r.ctx.error_analysis); graph.usable()) {
        const DeterminantSize size = graph.size();
        if (too_large_to_write(size)) too_large = size_line(r, k, size);
    }
    if (!too_large.empty()) throw ResultTooLarge{too_large};
    // The engine hands over each term's power of s and length, and with
    // numeric evaluation its value, worked out from the values known now
    // (the first entry of a name wins, and the table only grows, so they
    // stay); unit and gain-bandwidth factors count 1, as in a term's value.
    FastDetOptions options;
    TermFacts facts;
    options.facts = &facts;
    if (r.numeric) {
        options.factor_value = [&r](std::string_view name) -> std::optional<double> {
            if (counts_one(name, value_options)) return 1.0;
            if (const NamedValue* v = find_value(r.values, name)) return v->value;
            return std::nullopt;
        };
    }
    // Terms are listed by their count of the sort variable too: where no
    // match of it can reach across a "*" or take in a sign, a term's count
    // is the sum of its factors' counts, and the engine adds them up.
    if (r.sort_by_variable && !r.sort_variable.empty() &&
        r.sort_variable.find_first_of("+-*") == std::string::npos) {
        options.factor_count = [&r](std::string_view name) {
            return static_cast<std::uint16_t>(
                std::min(var_power(name, r.sort_variable), int{UINT16_MAX}));
        };
    }
    std::string det = fast_determinant(r.Y, r.ctx.error_analysis, options, nullptr);

    data_record(r, k, det);
    if (k == -1 && r.request_pending() && r.request)
        write_request_record(r.ctx, r.request.get(), "Denominator", det, facts.lengths);
    slot = std::move(det);
    r.result_facts[static_cast<size_t>(k + 1)] = std::move(facts);
    return *slot;
}

GraphAnswer graph_answer(Rad2& r, int k) {
    check_unknown(r, k);
    const ColumnSwap swapped(r, k);
    const DeterminantGraph graph(r.Y, r.ctx.error_analysis);
    const DeterminantSize size = graph.size();
    // Values as the flat numbers take them: unit and gain-bandwidth factors
    // count 1, a missing value is asked for; the lone factor 0 is nothing.
    const FactorValue value = [&r](std::string_view factor) {
        return factor == "0" ? 0.0 : term_value(factor, r.values, value_options);
    };
    GraphAnswer answer;
    DeterminantGraph::Kept kept;
    try {
        answer.text = graph.approximate(r.threshold, value, &kept);
    } catch (const SearchTooLarge&) {
        char t[32];
        std::snprintf(t, sizeof t, "%g", r.threshold);
        throw ResultTooLarge{size_line(r, k, size) + " Its terms above the threshold " + t +
                             " are too many to find."};
    }
    answer.kept = kept.terms.get_str();
    answer.products = size.products.get_str();
    const std::vector<mpf_class> exact = graph.coefficients(value);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t p = 0; p < exact.size(); ++p) {
        answer.exact.push_back(exact[p].get_d());
        const mpf_class sum = p < kept.sums.size() ? kept.sums[p] : mpf_class(0);
        answer.error.push_back(exact[p] == 0 ? nan
                                             : mpf_class((sum - exact[p]) / exact[p]).get_d());
    }
    return answer;
}

}  // namespace tarvel::rad2
