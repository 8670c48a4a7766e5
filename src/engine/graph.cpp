/*
 * Builds the expansion graph of a symbolic matrix and reads sizes and numeric coefficients from it
 * by dynamic programming. GraphData's constructor fixes a column order. It then goes level by
 * level, asking expansion_step for the minors of one more column and storing their incoming edges
 * in compressed form: edge_start[t] to edge_start[t + 1] indexes minor t's edges, each naming a
 * minor of the previous level, an entry's row and a sign. The DeterminantGraph queries walk levels
 * 1 to n, pairing level j with column(j) and carrying a value per minor and per 2-bit mark state;
 * a term whose marks overlap those already on the path is skipped.
 */
#include "engine/graph.h"

#include <array>
#include <cstdio>

#include "common/platform.h"
#include "engine/expansion.h"
#include "engine/graph_data.h"

namespace tarvel {

namespace engine {

GraphData::GraphData(const SymMatrix& y, bool error_analysis) {
    run.n = y.size();
    run.error_analysis = error_analysis;
    if (run.n == 0 || has_number_body(y)) return;
    read_entries(run, y);
    run.order = column_order(run);
    odd = column_order_odd(run);
    const std::vector<std::size_t> last_use = last_use_of_rows(run);
    levels.resize(run.n + 1);
    // Level 0 is the single empty minor, a row bitset of 64-bit words with no bit set; for n = 100
    // that is 2 words.
    levels[0].rows.assign(1, RowSet((run.n + 63) / 64, 0));
    levels[0].edge_start.assign(1, 0);
    for (std::size_t j = 0; j < run.n; ++j) {
        std::vector<const RowSet*> previous;
        // These pointers stay valid because levels was sized before the loop and only levels[j +
        // 1] is written below.
        for (const auto& rows : levels[j].rows) previous.push_back(&rows);
        ExpansionStep step = expansion_step(run, last_use, j, previous);
        Level& next = levels[j + 1];
        next.rows = std::move(step.rows);
        next.edge_start.assign(1, 0);
        // step.sources holds one list per new minor in the same order as step.rows, so each pushed
        // edge_start closes that minor's range of edges.
        for (const auto& sources : step.sources) {
            for (const MinorSource& src : sources)
                next.edges.push_back({static_cast<std::uint32_t>(src.from),
                                      static_cast<std::uint32_t>(src.row),
                                      static_cast<std::int8_t>(src.sign)});
            next.edge_start.push_back(static_cast<std::uint32_t>(next.edges.size()));
        }
        // No minor survives this column, so the remaining levels stay empty and zero is set below.
        if (next.rows.empty()) break;
    }
    // the whole determinant is the one minor of all n columns, if any
    zero = levels.back().rows.size() != 1;
    usable = true;
    // any_marks records whether any entry term carries marks at all; rank_one_factors gives no
    // stamp edges when it is set.
    for (const auto& row : run.entries)
        for (const auto& e : row)
            for (const auto& t : e.terms) any_marks |= t.marks != 0;
}

// Levels are 1-based here: level j adds the column at position j - 1 of the order.
std::size_t GraphData::column(std::size_t level) const { return run.order[level - 1]; }

}  // namespace engine

using engine::GraphData;

DeterminantGraph::DeterminantGraph(const SymMatrix& y, bool error_analysis)
    : data_(std::make_unique<GraphData>(y, error_analysis)) {}

DeterminantGraph::~DeterminantGraph() = default;

bool DeterminantGraph::usable() const { return data_->usable; }

std::size_t DeterminantGraph::minors() const {
    std::size_t count = 0;
    // Level 0's empty minor is counted too.
    for (const auto& level : data_->levels) count += level.rows.size();
    return count;
}

std::size_t DeterminantGraph::edges() const {
    std::size_t count = 0;
    const GraphData& g = *data_;
    for (std::size_t j = 1; j < g.levels.size(); ++j)
        for (const auto& e : g.levels[j].edges)
            count += g.run.entries[e.row][g.column(j)].terms.size();
    return count;
}

// Per minor and mark state: the products reaching it, the characters of
// their factors so far (each name with its joining "*" or sign), and how
// many of them have no factor yet (written "+1").
DeterminantSize DeterminantGraph::size() const {
    const GraphData& g = *data_;
    DeterminantSize out;
    if (!g.usable || g.zero) return out;
    struct Count {
        mpz_class products, characters, unity;
    };
    using States = std::array<Count, 4>;
    // The empty minor starts with one product of no factors, which is therefore also one "+1"
    // product.
    std::vector<States> level(1);
    level[0][0].products = 1;
    level[0][0].unity = 1;
    const engine::FactorTable& ft = g.run.factors;
    for (std::size_t j = 1; j < g.levels.size(); ++j) {
        const GraphData::Level& L = g.levels[j];
        const std::size_t col = g.column(j);
        std::vector<States> next(L.rows.size());
        for (std::size_t t = 0; t < next.size(); ++t)
            for (std::uint32_t e = L.edge_start[t]; e < L.edge_start[t + 1]; ++e) {
                const auto& edge = L.edges[e];
                const States& from = level[edge.from];
                for (const auto& term : g.run.entries[edge.row][col].terms) {
                    const unsigned long weight =
                        static_cast<unsigned long>(term.coef < 0 ? -term.coef : term.coef);
                    unsigned long length = 0;
                    for (auto id : term.ids) length += ft.names[id].size() + 1;
                    for (unsigned m = 0; m < 4; ++m) {
                        // Marks already on the path cannot be taken again, and states no path
                        // reaches add nothing.
                        if ((m & term.marks) || from[m].products == 0) continue;
                        Count& to = next[t][m | term.marks];
                        to.products += from[m].products * weight;
                        // Worked case: 3 products with 10 characters, through a term of
                        // coefficient -2 and the factor "R1" (length 3), add 6 products and 10*2 +
                        // 3*2*3 = 38 characters.
                        to.characters +=
                            from[m].characters * weight + from[m].products * (weight * length);
                        if (term.ids.empty()) to.unity += from[m].unity * weight;
                    }
                }
            }
        level = std::move(next);
    }
    // level now holds only the whole determinant's minor, since zero was excluded; the products
    // still written "+1" need 2 characters each.
    for (const Count& c : level[0]) {
        out.products += c.products;
        out.characters += c.characters + 2 * c.unity;
    }
    return out;
}

std::vector<mpf_class> DeterminantGraph::coefficients(const FactorValue& value,
                                                      unsigned bits) const {
    const GraphData& g = *data_;
    std::vector<mpf_class> out;
    if (!g.usable || g.zero) return out;
    const engine::FactorTable& ft = g.run.factors;
    std::vector<double> factor_value(ft.names.size());
    std::vector<unsigned> factor_s(ft.names.size());
    for (std::size_t i = 0; i < ft.names.size(); ++i) {
        factor_value[i] = value(ft.names[i]);
        unsigned s = 0;
        // For example, a name with one "s" counts as power 1.
        for (char c : ft.names[i]) s += c == 's';
        factor_s[i] = s;
    }
    // a polynomial in s per minor and mark state
    using Poly = std::vector<mpf_class>;
    using States = std::array<Poly, 4>;
    std::vector<States> level(1);
    // Each polynomial starts as the constant 1 at power 0 in the empty minor.
    level[0][0].assign(1, mpf_class(1, bits));
    mpf_class product(0, bits), term_value(0, bits);
    for (std::size_t j = 1; j < g.levels.size(); ++j) {
        const GraphData::Level& L = g.levels[j];
        const std::size_t col = g.column(j);
        std::vector<States> next(L.rows.size());
        for (std::size_t t = 0; t < next.size(); ++t)
            for (std::uint32_t e = L.edge_start[t]; e < L.edge_start[t + 1]; ++e) {
                const auto& edge = L.edges[e];
                const States& from = level[edge.from];
                for (const auto& term : g.run.entries[edge.row][col].terms) {
                    term_value = static_cast<double>(term.coef * edge.sign);
                    unsigned s = 0;
                    for (auto id : term.ids) {
                        term_value *= factor_value[id];
                        s += factor_s[id];
                    }
                    for (unsigned m = 0; m < 4; ++m) {
                        if ((m & term.marks) || from[m].empty()) continue;
                        Poly& to = next[t][m | term.marks];
                        // A source of degree 2 (size 3) through a term with s = 1 needs size 4,
                        // since from[d] lands on to[d + 1].
                        if (to.size() < from[m].size() + s)
                            to.resize(from[m].size() + s, mpf_class(0, bits));
                        for (std::size_t d = 0; d < from[m].size(); ++d) {
                            mpf_mul(product.get_mpf_t(), from[m][d].get_mpf_t(),
                                    term_value.get_mpf_t());
                            mpf_add(to[d + s].get_mpf_t(), to[d + s].get_mpf_t(),
                                    product.get_mpf_t());
                        }
                    }
                }
            }
        level = std::move(next);
    }
    for (const Poly& p : level[0]) {
        if (out.size() < p.size()) out.resize(p.size(), mpf_class(0, bits));
        for (std::size_t d = 0; d < p.size(); ++d) out[d] += p[d];
    }
    // When GraphData marked the column order odd, every coefficient changes sign.
    if (g.odd)
        for (auto& c : out) c = -c;
    return out;
}

std::string rough_count(const mpz_class& n, int digits) {
    char buf[64];
    // The count passes through a 128-bit float to a double for printf; for example,
    // 3141592653589793 with 2 digits gives "3.1e+15".
    std::snprintf(buf, sizeof buf, "%.*g", digits, mpf_class(n, 128).get_d());
    return buf;
}

// The graph counts products before cancellation, an upper bound: an RC
// ladder of 16 sections has 1.3e8 products but 3.5e6 terms. Only a bound
// far past the budget means the result cannot fit; below that the flat
// expansion runs and its own memory check decides.
bool too_large_to_write(const DeterminantSize& size) {
    // The character count is divided by this allowance before it is compared with the budget, so
    // 4e12 characters counts as 4e9.
    constexpr unsigned long cancellation_allowance = 1000;
    return size.characters / cancellation_allowance >
           static_cast<unsigned long>(run_memory_budget());
}

}  // namespace tarvel
