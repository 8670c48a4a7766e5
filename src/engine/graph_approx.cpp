// The threshold approximation read from the expansion graph.
//
// Per group (a power of s, with or without a k factor) the products come
// in decreasing magnitude from a best-first search: a partial path from the
// empty minor is ranked by its magnitude times the largest completion the
// graph allows for the group (found once by dynamic programming from the
// whole determinant backwards), so complete paths leave the queue largest
// first. Equal products meet in a table; a product is final once the queue
// holds nothing as large. The search stops when what is left is below t
// times the group's largest surviving term; the kept terms are judged by
// the same double values and written in the same order as the flat rule.
//
// A group whose products all cancel has no largest term, and its search
// would run through every product; such groups are found first by
// evaluating the graph at random values of the factors modulo a prime (a
// polynomial that is not zero is almost never zero there) and skipped.
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <queue>

#include "engine/graph.h"
#include "engine/graph_data.h"
#include "engine/term_lists.h"

namespace tarvel {

using namespace engine;

namespace {

constexpr double none = -std::numeric_limits<double>::infinity();
// Magnitudes are ranked by sums of base-2 logarithms; two sums of the same
// factors in another order differ far less than this.
constexpr double slack = 1e-6;

struct TermInfo {
    double log = none;  // log2 of the term's magnitude
    unsigned s = 0;     // power of s
    std::uint8_t k = 0; // holds a factor with k
    std::uint8_t marks = 0;
};

struct Item {
    std::uint32_t parent;  // arena index, UINT32_MAX at the root
    std::uint32_t node;    // minor at level `level`
    std::uint32_t edge;    // edge of `level` taken into `node`
    std::uint16_t level;
    std::uint16_t term;    // term of that edge's entry
    std::uint8_t d, k, marks;
    double log;
};

struct Monomial {
    std::vector<std::uint32_t> ids;
    __int128 coef = 0;
    double log = none;
};

struct Approximation {
    const GraphData& g;
    const FactorTable& ft;
    std::vector<double> factor_value;  // as term values take them
    std::vector<std::vector<std::vector<TermInfo>>> info;  // [row][col][term]
    // out[j][node]: (minor at level j + 1, its edge) for each way up
    std::vector<std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>> out;
    unsigned top = 0;  // highest power of s a product can have
    std::vector<std::vector<std::vector<double>>> best;  // [level][node][state]
    std::size_t memory_limit;

    std::size_t state(unsigned d, unsigned k, unsigned m) const { return (d * 2 + k) * 4 + m; }

    // vanishes[2 * p + k]: the products of group (p, k) cancel to nothing
    std::vector<bool> vanishes;

    Approximation(const GraphData& graph, const FactorValue& value, std::size_t limit)
        : g(graph), ft(graph.run.factors), memory_limit(limit) {
        const std::size_t n = g.run.n;
        factor_value.resize(ft.names.size());
        std::vector<double> factor_log(ft.names.size());
        std::vector<unsigned> factor_s(ft.names.size());
        for (std::size_t i = 0; i < ft.names.size(); ++i) {
            const std::string& name = ft.names[i];
            // term values leave out unit and gain-bandwidth factors
            const bool counted = !(name.empty() || name[0] == '1' || name[0] == 'k') && i != ft.zero_id;
            factor_value[i] = counted ? value(name) : 1.0;
            factor_log[i] = std::log2(std::fabs(factor_value[i]));
            for (char c : name) factor_s[i] += c == 's';
        }
        info.assign(n, std::vector<std::vector<TermInfo>>(n));
        for (std::size_t c = 0; c < n; ++c) {
            unsigned column_top = 0;
            for (std::size_t r = 0; r < n; ++r)
                for (const auto& t : g.run.entries[r][c].terms) {
                    TermInfo ti;
                    ti.log = std::log2(std::fabs(static_cast<double>(t.coef)));
                    for (auto id : t.ids) {
                        ti.log += factor_log[id];
                        ti.s += factor_s[id];
                        ti.k |= ft.has_k[id];
                    }
                    ti.marks = t.marks;
                    column_top = std::max(column_top, ti.s);
                    info[r][c].push_back(ti);
                }
            top += column_top;
        }
        out.resize(n);
        for (std::size_t j = 0; j < n; ++j) {
            out[j].resize(g.levels[j].rows.size());
            const GraphData::Level& up = g.levels[j + 1];
            for (std::uint32_t t = 0; t + 1 < up.edge_start.size(); ++t)
                for (std::uint32_t e = up.edge_start[t]; e < up.edge_start[t + 1]; ++e) out[j][up.edges[e].from].push_back({t, e});
        }
        vanishes = cancelling_groups();
        // the largest completion from each minor to the whole determinant
        const std::size_t states = state(top + 1, 0, 0);
        best.resize(n + 1);
        best[n].assign(1, std::vector<double>(states, none));
        best[n][0][state(0, 0, 0)] = 0;
        for (std::size_t j = n; j-- > 0;) {
            const std::size_t col = g.column(j + 1);
            best[j].assign(g.levels[j].rows.size(), std::vector<double>(states, none));
            for (std::size_t node = 0; node < best[j].size(); ++node)
                for (auto [child, e] : out[j][node]) {
                    const auto& edge = g.levels[j + 1].edges[e];
                    const std::vector<double>& above = best[j + 1][child];
                    for (const TermInfo& ti : info[edge.row][col])
                        for (unsigned d = 0; d + ti.s <= top; ++d)
                            for (unsigned k = 0; k < 2; ++k)
                                for (unsigned m = 0; m < 4; ++m) {
                                    const double b = above[state(d, k, m)];
                                    if (b == none || (m & ti.marks)) continue;
                                    double& to = best[j][node][state(d + ti.s, k | ti.k, m | ti.marks)];
                                    to = std::max(to, b + ti.log);
                                }
                }
        }
    }

    // The sum of every group at random values of the factors, modulo the
    // prime 2^61 - 1, twice with other values; a group counts as cancelling
    // when both sums are zero. A nonzero polynomial of degree below a
    // hundred is zero at random values with a chance under 2^-54 each.
    // The lone factor "0" (a zero term, never written) takes a value too,
    // so a group holding it is only ever searched, never skipped.
    std::vector<bool> cancelling_groups() const {
        constexpr std::uint64_t prime = (std::uint64_t(1) << 61) - 1;
        auto mul = [](std::uint64_t a, std::uint64_t b) {
            const unsigned __int128 x = static_cast<unsigned __int128>(a) * b;
            std::uint64_t r = static_cast<std::uint64_t>(x & prime) + static_cast<std::uint64_t>(x >> 61);
            return r >= prime ? r - prime : r;
        };
        auto add = [](std::uint64_t a, std::uint64_t b) {
            const std::uint64_t r = a + b;
            return r >= prime ? r - prime : r;
        };
        auto residue = [](long long c) {
            const std::uint64_t m = static_cast<std::uint64_t>(c < 0 ? -static_cast<__int128>(c) : c) % prime;
            return c < 0 && m != 0 ? prime - m : m;
        };
        const std::size_t n = g.run.n, states = state(top + 1, 0, 0);
        std::vector<bool> zero(2 * (top + 1), true);
        for (std::uint64_t draw = 1; draw <= 2; ++draw) {
            std::vector<std::uint64_t> x(ft.names.size());
            for (std::size_t i = 0; i < x.size(); ++i) x[i] = 1 + mix64(draw * 0x9e3779b97f4a7c15ULL ^ mix64(i)) % (prime - 1);
            std::vector<std::vector<std::uint64_t>> level(1, std::vector<std::uint64_t>(states, 0));
            level[0][state(0, 0, 0)] = 1;
            for (std::size_t j = 1; j <= n && j < g.levels.size(); ++j) {
                const GraphData::Level& L = g.levels[j];
                const std::size_t col = g.column(j);
                std::vector<std::vector<std::uint64_t>> next(L.rows.size(), std::vector<std::uint64_t>(states, 0));
                for (std::size_t t = 0; t < next.size(); ++t)
                    for (std::uint32_t e = L.edge_start[t]; e < L.edge_start[t + 1]; ++e) {
                        const auto& edge = L.edges[e];
                        const auto& from = level[edge.from];
                        const auto& terms = g.run.entries[edge.row][col].terms;
                        for (std::size_t i = 0; i < terms.size(); ++i) {
                            const TermInfo& ti = info[edge.row][col][i];
                            std::uint64_t v = residue(terms[i].coef * edge.sign);
                            for (auto id : terms[i].ids) v = mul(v, x[id]);
                            for (unsigned d = 0; d + ti.s <= top; ++d)
                                for (unsigned k = 0; k < 2; ++k)
                                    for (unsigned m = 0; m < 4; ++m) {
                                        const std::uint64_t f = from[state(d, k, m)];
                                        if (f == 0 || (m & ti.marks)) continue;
                                        std::uint64_t& to = next[t][state(d + ti.s, k | ti.k, m | ti.marks)];
                                        to = add(to, mul(f, v));
                                    }
                        }
                    }
                level = std::move(next);
            }
            if (level.size() != 1) return zero;
            for (unsigned d = 0; d <= top; ++d)
                for (unsigned k = 0; k < 2; ++k) {
                    std::uint64_t sum = 0;
                    for (unsigned m = 0; m < 4; ++m) sum = add(sum, level[0][state(d, k, m)]);
                    if (sum != 0) zero[2 * d + k] = false;
                }
        }
        return zero;
    }

    // The largest completion of a partial path into group (p, want_k).
    double completion(std::size_t level, std::uint32_t node, unsigned d, unsigned k, unsigned m, unsigned p,
                      unsigned want_k) const {
        if (d > p) return none;
        double b = none;
        for (unsigned ck = 0; ck < 2; ++ck) {
            if ((k | ck) != want_k) continue;
            for (unsigned cm = 0; cm < 4; ++cm)
                if (!(cm & m)) b = std::max(b, best[level][node][state(p - d, ck, cm)]);
        }
        return b;
    }

    // The value the flat rule gives the term: factors in canonical order.
    double term_value(const std::vector<std::uint32_t>& ids) const {
        double v = 1.0;
        for (auto id : ids) v *= factor_value[id];
        return std::fabs(v);
    }

    // The surviving products of group (p, want_k) down to the threshold.
    void group(unsigned p, unsigned want_k, double t, std::vector<Monomial>& kept) {
        const std::size_t n = g.run.n;
        std::vector<Item> arena;
        using Entry = std::pair<double, std::uint32_t>;
        std::priority_queue<Entry> queue;
        if (vanishes[2 * p + want_k]) return;
        const double root = completion(0, 0, 0, 0, 0, p, want_k);
        if (root == none) return;
        arena.push_back({UINT32_MAX, 0, 0, 0, 0, 0, 0, 0, 0.0});
        queue.push({root, 0});
        std::vector<Monomial> found;
        std::map<std::vector<std::uint32_t>, std::size_t> index;
        std::size_t settled = 0;
        double cut = std::numeric_limits<double>::infinity();  // unknown until the largest term is final
        bool have_largest = false;
        std::vector<std::uint32_t> ids;
        while (!queue.empty()) {
            const double frontier = queue.top().first;
            // products whose every path has left the queue are final
            while (!have_largest && settled < found.size() && found[settled].log > frontier + slack) {
                if (found[settled].coef != 0) {
                    have_largest = true;
                    const double limit = t * term_value(found[settled].ids);
                    cut = limit > 0 ? std::log2(limit) - slack : none;
                }
                ++settled;
            }
            if (have_largest && frontier < cut) break;
            const std::uint32_t at = queue.top().second;
            queue.pop();
            const Item item = arena[at];
            if (item.level == n) {
                ids.clear();
                __int128 coef = 1;
                for (std::uint32_t x = at; arena[x].parent != UINT32_MAX; x = arena[x].parent) {
                    const Item& step = arena[x];
                    const auto& edge = g.levels[step.level].edges[step.edge];
                    const EntryTerm& et = g.run.entries[edge.row][g.column(step.level)].terms[step.term];
                    ids.insert(ids.end(), et.ids.begin(), et.ids.end());
                    coef *= et.coef * edge.sign;
                }
                std::sort(ids.begin(), ids.end());
                if (is_zero_term(ft, ids)) continue;
                auto [it, fresh] = index.try_emplace(ids, found.size());
                if (fresh) found.push_back({ids, 0, item.log});
                found[it->second].coef += coef;
                continue;
            }
            const std::size_t col = g.column(item.level + 1);
            for (auto [child, e] : out[item.level][item.node]) {
                const auto& edge = g.levels[item.level + 1].edges[e];
                const auto& terms = info[edge.row][col];
                for (std::size_t x = 0; x < terms.size(); ++x) {
                    const TermInfo& ti = terms[x];
                    if (ti.marks & item.marks) continue;
                    const unsigned d = item.d + ti.s, k = item.k | ti.k, m = item.marks | ti.marks;
                    const double rest = completion(item.level + 1, child, d, k, m, p, want_k);
                    if (rest == none) continue;
                    if (arena.size() >= UINT32_MAX - 1 || arena.size() * sizeof(Item) * 2 > memory_limit)
                        throw SearchTooLarge{};
                    arena.push_back({at, child, e, static_cast<std::uint16_t>(item.level + 1),
                                     static_cast<std::uint16_t>(x), static_cast<std::uint8_t>(d),
                                     static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(m), item.log + ti.log});
                    queue.push({item.log + ti.log + rest, static_cast<std::uint32_t>(arena.size() - 1)});
                }
            }
        }
        // the flat rule: the largest surviving value, and every term not below t times it
        double largest = 0;
        bool any = false;
        for (const Monomial& mono : found)
            if (mono.coef != 0) {
                largest = any ? std::max(largest, term_value(mono.ids)) : term_value(mono.ids);
                any = true;
            }
        const double limit = t * largest;
        for (Monomial& mono : found)
            if (mono.coef != 0 && !(term_value(mono.ids) < limit)) kept.push_back(std::move(mono));
    }
};

}  // namespace

std::string DeterminantGraph::approximate(double t, const FactorValue& value, Kept* kept) const {
    const GraphData& g = *data_;
    if (kept) *kept = Kept{};
    if (!g.usable || g.zero) return "+0";
    EngineRun text;
    text.factors = g.run.factors;
    text.memory_limit = memory_budget();
    Approximation a(g, value, text.memory_limit);
    std::vector<Monomial> terms;
    for (unsigned p = 0; p <= a.top; ++p)
        for (unsigned k = 0; k < 2; ++k) a.group(p, k, t, terms);
    ListPoly<std::uint32_t, long long> poly;
    for (const Monomial& mono : terms) {
        const __int128 c = g.odd ? -mono.coef : mono.coef;
        if (c > LLONG_MAX || c < -LLONG_MAX) EngineRun::out_of_memory();
        poly.coef.push_back(static_cast<long long>(c));
        poly.hash.push_back(0);
        poly.marks.push_back(0);
        poly.pool.insert(poly.pool.end(), mono.ids.begin(), mono.ids.end());
        poly.start.push_back(poly.pool.size());
        if (kept) {
            kept->terms += static_cast<long>(c < 0 ? -c : c);
            unsigned s = 0;
            mpf_class v(static_cast<double>(c), 256);
            for (auto id : mono.ids) {
                for (char ch : g.run.factors.names[id]) s += ch == 's';
                v *= a.factor_value[id];
            }
            if (kept->sums.size() <= s) kept->sums.resize(s + 1, mpf_class(0, 256));
            kept->sums[s] += v;
        }
    }
    return render_lists<std::uint32_t, long long>(text, std::move(poly), false);
}

}  // namespace tarvel
