// The threshold approximation read from the expansion graph.
//
// The expansion runs level by level as the flat one does (equal products
// of a minor combined, so what cancels inside a minor is gone), but a term
// of a minor is dropped at once when its magnitude times the largest
// completion the graph allows (found once by dynamic programming from the
// whole determinant backwards) stays below the cut of every group (a power
// of s, with or without a k factor) it could end in. Every product at or
// above its group's cut then comes out with its exact coefficient. The
// cuts start from the groups' exact sums and are lowered until each lies
// below t times its group's largest surviving term; the kept terms are
// judged by the same double values and written in the same order as the
// flat rule.
//
// A group whose products all cancel has no largest term, and its cut
// would be lowered to the end; such groups are found first by evaluating
// the graph at random values of the factors modulo a prime (a polynomial
// that is not zero is almost never zero there) and skipped.
//
// Most products of a circuit's matrix cancel: those whose admittance and
// transconductance stamps close a loop among the rows or among the
// columns. They are never formed, and a product is dropped as soon as no
// term of the next column can carry it on without closing one.
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <map>

#include "common/platform.h"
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
    double log = none;   // log2 of the term's magnitude
    unsigned s = 0;      // power of s
    std::uint8_t k = 0;  // holds a factor with k
    std::uint8_t marks = 0;
};

struct Monomial {
    std::vector<std::uint32_t> ids;
    __int128 coef = 0;
    double log = none;
};

struct Approximation {
    const GraphData& g;
    const FactorTable& ft;
    std::vector<double> factor_value;                      // as term values take them
    std::vector<double> factor_log;                        // log2 of their magnitudes
    std::vector<unsigned> factor_s;                        // powers of s
    std::vector<std::vector<std::vector<TermInfo>>> info;  // [row][col][term]
    // out[j][node]: (minor at level j + 1, its edge) for each way up
    std::vector<std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>> out;
    unsigned top = 0;                                    // highest power of s a product can have
    std::vector<std::vector<std::vector<double>>> best;  // [level][node][state]
    std::size_t memory_limit;

    std::size_t state(unsigned d, unsigned k, unsigned m) const { return (d * 2 + k) * 4 + m; }

    // vanishes[2 * p + k]: the products of group (p, k) cancel to nothing
    std::vector<bool> vanishes;
    // once[id]: the factor enters the matrix as one rank-one stamp, so the
    // determinant is of first degree in it and no product holding it twice
    // survives
    std::vector<std::uint8_t> once;
    // Of such factors, the rows and the columns of their stamp as an edge
    // (rows or columns a, b for a vector e_a - e_b, a and n for e_a);
    // no_edge when the vector is of another form or marks take part.
    static constexpr std::array<std::uint32_t, 2> no_edge{UINT32_MAX, UINT32_MAX};
    std::vector<std::array<std::uint32_t, 2>> row_edge, col_edge;
    // Union-find over the n + 1 rows and columns: the stamps' row and
    // column vectors of a product are linearly independent when their
    // edges form forests.
    mutable std::vector<std::uint32_t> forest_row, forest_col;
    std::uint32_t stride = 0;                                 // n + 1
    std::vector<std::vector<std::vector<double>>> plain_log;  // [row][col][term], no coefficient

    Approximation(const GraphData& graph, const FactorValue& value, std::size_t limit)
        : g(graph), ft(graph.run.factors), memory_limit(limit) {
        const std::size_t n = g.run.n;
        factor_value.resize(ft.names.size());
        factor_log.resize(ft.names.size());
        factor_s.resize(ft.names.size());
        for (std::size_t i = 0; i < ft.names.size(); ++i) {
            const std::string& name = ft.names[i];
            // term values leave out unit and gain-bandwidth factors
            const bool counted =
                !(name.empty() || name[0] == '1' || name[0] == 'k') && i != ft.zero_id;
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
                for (std::uint32_t e = up.edge_start[t]; e < up.edge_start[t + 1]; ++e)
                    out[j][up.edges[e].from].push_back({t, e});
        }
        vanishes = cancelling_groups();
        row_edge.assign(ft.names.size(), no_edge);
        col_edge.assign(ft.names.size(), no_edge);
        once = rank_one_factors();
        stride = static_cast<std::uint32_t>(n + 1);
        forest_row.resize(n + 1);
        for (std::uint32_t x = 0; x <= n; ++x) forest_row[x] = x;
        forest_col = forest_row;
        plain_log.assign(n, std::vector<std::vector<double>>(n));
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c)
                for (const auto& et : g.run.entries[r][c].terms) {
                    double l = 0;
                    for (auto id : et.ids) l += factor_log[id];
                    plain_log[r][c].push_back(l);
                }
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
                                    double& to =
                                        best[j][node][state(d + ti.s, k | ti.k, m | ti.marks)];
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
            std::uint64_t r =
                static_cast<std::uint64_t>(x & prime) + static_cast<std::uint64_t>(x >> 61);
            return r >= prime ? r - prime : r;
        };
        auto add = [](std::uint64_t a, std::uint64_t b) {
            const std::uint64_t r = a + b;
            return r >= prime ? r - prime : r;
        };
        auto residue = [](long long c) {
            const std::uint64_t m =
                static_cast<std::uint64_t>(c < 0 ? -static_cast<__int128>(c) : c) % prime;
            return c < 0 && m != 0 ? prime - m : m;
        };
        const std::size_t n = g.run.n, states = state(top + 1, 0, 0);
        std::vector<bool> zero(2 * (top + 1), true);
        for (std::uint64_t draw = 1; draw <= 2; ++draw) {
            std::vector<std::uint64_t> x(ft.names.size());
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] = 1 + mix64(draw * 0x9e3779b97f4a7c15ULL ^ mix64(i)) % (prime - 1);
            std::vector<std::vector<std::uint64_t>> level(1, std::vector<std::uint64_t>(states, 0));
            level[0][state(0, 0, 0)] = 1;
            for (std::size_t j = 1; j <= n && j < g.levels.size(); ++j) {
                const GraphData::Level& L = g.levels[j];
                const std::size_t col = g.column(j);
                std::vector<std::vector<std::uint64_t>> next(L.rows.size(),
                                                             std::vector<std::uint64_t>(states, 0));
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
                                        std::uint64_t& to =
                                            next[t][state(d + ti.s, k | ti.k, m | ti.marks)];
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

    // Factors that appear only as terms of their own (a lone factor times a
    // whole number, no marks) whose whole numbers form a matrix of rank one:
    // an admittance between two nodes, a controlled source's gain. The
    // determinant of A + x * u * v' is of first degree in x.
    std::vector<std::uint8_t> rank_one_factors() {
        const std::size_t n = g.run.n, f = ft.names.size();
        std::vector<std::uint8_t> lone(f, 1);
        struct Place {
            std::size_t r, c;
            long long coef;
        };
        std::vector<std::vector<Place>> places(f);
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c)
                for (const EntryTerm& t : g.run.entries[r][c].terms) {
                    if (t.ids.size() == 1 && t.marks == 0) {
                        places[t.ids[0]].push_back({r, c, t.coef});
                        continue;
                    }
                    for (auto id : t.ids) lone[id] = 0;
                }
        std::vector<std::uint8_t> out(f, 0);
        for (std::size_t id = 0; id < f; ++id) {
            if (!lone[id] || places[id].empty() || id == ft.zero_id) continue;
            // every 2 x 2 minor of the coefficient matrix is zero
            auto at = [&](std::size_t r, std::size_t c) -> __int128 {
                for (const Place& p : places[id])
                    if (p.r == r && p.c == c) return p.coef;
                return 0;
            };
            const Place& first = places[id][0];
            bool rank_one = true;
            for (const Place& a : places[id])
                for (const Place& b : places[id])
                    if (at(a.r, b.c) * at(first.r, first.c) !=
                            at(first.r, b.c) * at(a.r, first.c) ||
                        at(a.r, b.c) * at(b.r, a.c) != at(a.r, a.c) * at(b.r, b.c))
                        rank_one = false;
            out[id] = rank_one;
            if (!rank_one || g.any_marks) continue;
            // the stamp's row and column vectors as edges of a graph whose
            // extra node n stands for the reference node
            auto edge = [&](bool rows) {
                std::vector<std::pair<std::size_t, long long>> nz;
                for (const Place& p : places[id])
                    if ((rows ? p.c : p.r) == (rows ? first.c : first.r))
                        nz.push_back({rows ? p.r : p.c, p.coef});
                if (nz.size() == 1)
                    return std::array<std::uint32_t, 2>{static_cast<std::uint32_t>(nz[0].first),
                                                        static_cast<std::uint32_t>(n)};
                if (nz.size() == 2 && nz[0].second == -nz[1].second)
                    return std::array<std::uint32_t, 2>{static_cast<std::uint32_t>(nz[0].first),
                                                        static_cast<std::uint32_t>(nz[1].first)};
                return no_edge;
            };
            row_edge[id] = edge(true);
            col_edge[id] = edge(false);
        }
        return out;
    }

    // The stamps of a product's factors as two forests, rows and columns
    // (forest_row, forest_col): links made are recorded in `made` so they
    // can be undone. False when they close a loop.
    bool link(std::uint32_t id, std::vector<std::uint32_t>& made) const {
        for (std::uint32_t side = 0; side < 2; ++side) {
            const auto& e = side ? col_edge[id] : row_edge[id];
            if (e[0] == UINT32_MAX) continue;
            std::uint32_t* up = (side ? forest_col : forest_row).data();
            const std::uint32_t a = root(up, e[0]), b = root(up, e[1]);
            if (a == b) return false;
            up[a] = b;
            made.push_back(side * stride + a);
        }
        return true;
    }
    void unlink(std::vector<std::uint32_t>& made, std::size_t keep) const {
        while (made.size() > keep) {
            const std::uint32_t x = made.back();
            made.pop_back();
            if (x >= stride) forest_col[x - stride] = x - stride;
            else forest_row[x] = x;
        }
    }
    bool closes_loop_with(const std::vector<std::uint32_t>& ids) const {
        for (auto id : ids) {
            const auto& re = row_edge[id];
            const auto& ce = col_edge[id];
            if ((re[0] != UINT32_MAX &&
                 root(forest_row.data(), re[0]) == root(forest_row.data(), re[1])) ||
                (ce[0] != UINT32_MAX &&
                 root(forest_col.data(), ce[0]) == root(forest_col.data(), ce[1])))
                return true;
        }
        return false;
    }

    // Whether a term of minor t (level j), whose stamps are in the forests,
    // can still reach a cut through a term of the next column that closes
    // no loop with it: the largest completion the graph allows, taken one
    // step further with the terms that would leave the product zero skipped.
    bool next_step_reaches(const std::vector<std::vector<double>>& reach, std::size_t j,
                           std::size_t t, unsigned nd, unsigned nk, unsigned nm,
                           double nlog) const {
        const std::size_t col = g.column(j + 1);
        for (auto [child, e] : out[j][t]) {
            const auto& edge = g.levels[j + 1].edges[e];
            const auto& terms = g.run.entries[edge.row][col].terms;
            const auto& infos = info[edge.row][col];
            const auto& logs = plain_log[edge.row][col];
            for (std::size_t i = 0; i < terms.size(); ++i) {
                const TermInfo& ti = infos[i];
                if ((nm & ti.marks) || nd + ti.s > top) continue;
                const double r = reach[child][state(nd + ti.s, nk | ti.k, nm | ti.marks)];
                if (r == none || nlog + logs[i] + r < -slack) continue;
                if (!closes_loop_with(terms[i].ids)) return true;
            }
        }
        return false;
    }
    static std::uint32_t root(const std::uint32_t* up, std::uint32_t x) {
        while (up[x] != x) x = up[x];
        return x;
    }

    // The largest completion of a partial path into group (p, want_k).
    double completion(std::size_t level, std::uint32_t node, unsigned d, unsigned k, unsigned m,
                      unsigned p, unsigned want_k) const {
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

    // log2 of the magnitude of every group's sum (index 2 * p + k) at the
    // values the terms take, none for a zero sum; with 4096 bits nothing
    // is lost to cancellation.
    std::vector<double> group_sum_logs() const {
        constexpr unsigned bits = 4096;
        const std::size_t states = state(top + 1, 0, 0);
        using States = std::vector<mpf_class>;
        std::vector<States> level(1, States(states, mpf_class(0, bits)));
        level[0][state(0, 0, 0)] = 1;
        mpf_class product(0, bits), v(0, bits);
        for (std::size_t j = 1; j < g.levels.size(); ++j) {
            const GraphData::Level& L = g.levels[j];
            const std::size_t col = g.column(j);
            std::vector<States> next(L.rows.size(), States(states, mpf_class(0, bits)));
            for (std::size_t t = 0; t < next.size(); ++t)
                for (std::uint32_t e = L.edge_start[t]; e < L.edge_start[t + 1]; ++e) {
                    const auto& edge = L.edges[e];
                    const auto& terms = g.run.entries[edge.row][col].terms;
                    for (std::size_t i = 0; i < terms.size(); ++i) {
                        const TermInfo& ti = info[edge.row][col][i];
                        v = static_cast<double>(terms[i].coef * edge.sign);
                        for (auto id : terms[i].ids) v *= factor_value[id];
                        for (unsigned d = 0; d + ti.s <= top; ++d)
                            for (unsigned k = 0; k < 2; ++k)
                                for (unsigned m = 0; m < 4; ++m) {
                                    const mpf_class& f = level[edge.from][state(d, k, m)];
                                    if ((m & ti.marks) || f == 0) continue;
                                    mpf_mul(product.get_mpf_t(), f.get_mpf_t(), v.get_mpf_t());
                                    mpf_class& to =
                                        next[t][state(d + ti.s, k | ti.k, m | ti.marks)];
                                    mpf_add(to.get_mpf_t(), to.get_mpf_t(), product.get_mpf_t());
                                }
                    }
                }
            level = std::move(next);
        }
        std::vector<double> out(2 * (top + 1), none);
        if (level.size() != 1) return out;
        for (unsigned d = 0; d <= top; ++d)
            for (unsigned k = 0; k < 2; ++k) {
                mpf_class sum(0, bits);
                for (unsigned m = 0; m < 4; ++m) sum += level[0][state(d, k, m)];
                if (sum == 0) continue;
                long exp = 0;
                const double mantissa = mpf_get_d_2exp(&exp, sum.get_mpf_t());
                out[2 * d + k] = std::log2(std::fabs(mantissa)) + static_cast<double>(exp);
            }
        return out;
    }

    // The terms of the minors of one level, kept as the flat expansion keeps
    // them (equal products combined, marks apart), but only those that can
    // still reach some group's cut.
    struct Minors {
        std::vector<std::uint32_t> pool;    // ids of every term
        std::vector<std::size_t> start{0};  // term i: pool[start[i] .. start[i + 1])
        std::vector<__int128> coef;
        std::vector<std::uint8_t> marks, d, k;
        std::vector<double> log;          // log2 of the term's magnitude, without its coefficient
        std::vector<std::uint64_t> hash;  // of the ids and marks, for collecting
        std::vector<std::size_t> minor_start{
            0};  // minor t: terms [minor_start[t], minor_start[t + 1])
        std::size_t bytes() const {
            return pool.size() * sizeof(std::uint32_t) +
                   coef.size() * (sizeof(__int128) + 3 + sizeof(double) + 3 * sizeof(std::size_t));
        }
        // empty, keeping the space for the next level
        void clear() {
            pool.clear();
            start.assign(1, 0);
            coef.clear();
            marks.clear();
            d.clear();
            k.clear();
            log.clear();
            hash.clear();
            minor_start.assign(1, 0);
        }
    };

    // The expansion level by level with every term dropped that cannot reach
    // the cut of any group (cut[2 * p + k], log2; none for no group): its
    // magnitude times the largest completion the graph allows stays below.
    // Every product at or above its group's cut comes out with its exact
    // coefficient, since all the terms it is formed from are kept; products
    // below may have lost some of theirs.
    Minors pruned_expansion(const std::vector<double>& cut) const {
        const std::size_t n = g.run.n;
        const std::size_t states = state(top + 1, 0, 0);
        Minors level;
        level.start.push_back(0);
        level.coef.push_back(1);
        level.marks.push_back(0);
        level.d.push_back(0);
        level.k.push_back(0);
        level.log.push_back(0);
        level.hash.push_back(0);
        level.minor_start.push_back(1);
        Minors next;
        // reaches[j][node][state]: how far above its cut a term of that
        // minor in that state may end, at best
        std::vector<std::vector<std::vector<double>>> reaches(n + 1);
        for (std::size_t j = 1; j <= n; ++j) {
            reaches[j].assign(g.levels[j].rows.size(), std::vector<double>(states, none));
            for (std::size_t node = 0; node < reaches[j].size(); ++node)
                for (unsigned dd = 0; dd <= top; ++dd)
                    for (unsigned kk = 0; kk < 2; ++kk)
                        for (unsigned mm = 0; mm < 4; ++mm) {
                            double r = none;
                            for (unsigned p = dd; p <= top; ++p)
                                for (unsigned want = 0; want < 2; ++want)
                                    if (cut[2 * p + want] != none)
                                        r = std::max(
                                            r, completion(j, static_cast<std::uint32_t>(node), dd,
                                                          kk, mm, p, want) -
                                                   cut[2 * p + want]);
                            reaches[j][node][state(dd, kk, mm)] = r;
                        }
        }
        std::vector<std::uint32_t> ids, made;
        std::vector<std::uint32_t> table;  // open addressing over the terms of one minor: index + 1
        for (std::size_t j = 1; j <= n; ++j) {
            const GraphData::Level& L = g.levels[j];
            const std::size_t col = g.column(j);
            const std::vector<std::vector<double>>& reach = reaches[j];
            next.clear();
            for (std::size_t t = 0; t < L.rows.size(); ++t) {
                const std::size_t first = next.coef.size();
                table.assign(64, 0);
                std::size_t used = 0;
                for (std::uint32_t e = L.edge_start[t]; e < L.edge_start[t + 1]; ++e) {
                    const auto& edge = L.edges[e];
                    const auto& terms = g.run.entries[edge.row][col].terms;
                    const auto& infos = info[edge.row][col];
                    const auto& logs = plain_log[edge.row][col];
                    for (std::size_t x = level.minor_start[edge.from];
                         x < level.minor_start[edge.from + 1]; ++x) {
                        bool linked = false;  // the forests hold x's stamps
                        for (std::size_t i = 0; i < terms.size(); ++i) {
                            const EntryTerm& et = terms[i];
                            const TermInfo& ti = infos[i];
                            if (level.marks[x] & ti.marks) continue;
                            const unsigned nd = level.d[x] + ti.s;
                            if (nd > top) continue;
                            const unsigned nk = level.k[x] | ti.k, nm = level.marks[x] | ti.marks;
                            const double nlog = level.log[x] + logs[i];
                            const double r = reach[t][state(nd, nk, nm)];
                            if (r == none || nlog + r < -slack) continue;
                            if (!linked) {
                                for (std::size_t q = level.start[x]; q < level.start[x + 1]; ++q)
                                    link(level.pool[q], made);
                                linked = true;
                            }
                            const std::size_t keep = made.size();
                            bool dead = false;
                            for (auto id : et.ids)
                                if (!link(id, made)) {
                                    dead = true;
                                    break;
                                }
                            if (!dead && j < n)
                                dead = !next_step_reaches(reaches[j + 1], j, t, nd, nk, nm, nlog);
                            unlink(made, keep);
                            if (dead) continue;
                            ids.assign(
                                level.pool.begin() + static_cast<std::ptrdiff_t>(level.start[x]),
                                level.pool.begin() +
                                    static_cast<std::ptrdiff_t>(level.start[x + 1]));
                            const std::size_t mid = ids.size();
                            ids.insert(ids.end(), et.ids.begin(), et.ids.end());
                            std::inplace_merge(ids.begin(),
                                               ids.begin() + static_cast<std::ptrdiff_t>(mid),
                                               ids.end());
                            bool twice = false;
                            for (std::size_t q = 1; q < ids.size() && !twice; ++q)
                                twice = ids[q] == ids[q - 1] && once[ids[q]];
                            if (twice) continue;
                            const __int128 c = level.coef[x] * et.coef * edge.sign;
                            std::uint64_t h = mix64(nm + 1);
                            for (auto id : ids) h += ft.random[id];
                            std::size_t slot = mix64(h) & (table.size() - 1);
                            bool merged = false;
                            while (table[slot] != 0) {
                                const std::size_t y = table[slot] - 1;
                                if (next.hash[y] == h && next.marks[y] == nm &&
                                    next.start[y + 1] - next.start[y] == ids.size() &&
                                    std::equal(ids.begin(), ids.end(),
                                               next.pool.begin() +
                                                   static_cast<std::ptrdiff_t>(next.start[y]))) {
                                    next.coef[y] += c;
                                    merged = true;
                                    break;
                                }
                                slot = (slot + 1) & (table.size() - 1);
                            }
                            if (merged) continue;
                            next.pool.insert(next.pool.end(), ids.begin(), ids.end());
                            next.start.push_back(next.pool.size());
                            next.coef.push_back(c);
                            next.marks.push_back(static_cast<std::uint8_t>(nm));
                            next.d.push_back(static_cast<std::uint8_t>(nd));
                            next.k.push_back(static_cast<std::uint8_t>(nk));
                            next.log.push_back(nlog);
                            next.hash.push_back(h);
                            table[slot] = static_cast<std::uint32_t>(next.coef.size());
                            if (++used * 2 > table.size()) {
                                // rebuild the table twice as large
                                table.assign(table.size() * 2, 0);
                                for (std::size_t y = first; y < next.coef.size(); ++y) {
                                    std::size_t sy = mix64(next.hash[y]) & (table.size() - 1);
                                    while (table[sy] != 0) sy = (sy + 1) & (table.size() - 1);
                                    table[sy] = static_cast<std::uint32_t>(y + 1);
                                }
                            }
                            if ((next.coef.size() & 0xfff) == 0 &&
                                next.bytes() + level.bytes() > memory_limit)
                                throw SearchTooLarge{};
                        }
                        unlink(made, 0);
                    }
                }
                next.minor_start.push_back(next.coef.size());
            }
            std::swap(level, next);
        }
        return level;
    }

    // The kept terms of every group by the flat rule, from a pruned
    // expansion whose cuts are lowered until each group's cut lies below t
    // times its largest surviving term. The first cut comes from the
    // group's exact sum: its largest term is at least the sum over the
    // number of products, and seldom far below the sum itself.
    std::vector<Monomial> kept_terms(double t, double log_products) {
        const std::vector<double> sums = group_sum_logs();
        const double log_t = std::log2(t);
        std::vector<double> cut(sums.size(), none), floor(sums.size(), none);
        for (std::size_t grp = 0; grp < sums.size(); ++grp) {
            if (vanishes[grp]) continue;
            if (sums[grp] != none) {
                cut[grp] = sums[grp] + log_t - 4;
                floor[grp] = sums[grp] - log_products + log_t - 1;
            } else {
                // products that do not all cancel but sum to zero at these values
                cut[grp] =
                    best[0][0].empty()
                        ? none
                        : completion(0, 0, 0, 0, 0, static_cast<unsigned>(grp / 2), grp % 2) +
                              log_t;
            }
        }
        for (;;) {
            const Minors whole = pruned_expansion(cut);
            // the surviving products at or above their cut, by group
            std::vector<std::vector<Monomial>> found(cut.size());
            std::map<std::vector<std::uint32_t>, std::size_t> index;
            for (std::size_t x = 0; x < whole.coef.size(); ++x) {
                const std::size_t grp = 2 * whole.d[x] + whole.k[x];
                if (cut[grp] == none || whole.log[x] < cut[grp] - slack) continue;
                std::vector<std::uint32_t> ids(
                    whole.pool.begin() + static_cast<std::ptrdiff_t>(whole.start[x]),
                    whole.pool.begin() + static_cast<std::ptrdiff_t>(whole.start[x + 1]));
                if (is_zero_term(ft, ids)) continue;
                // marks apart only while they matter
                auto [it, fresh] = index.try_emplace(ids, found[grp].size());
                if (fresh) found[grp].push_back({ids, 0, whole.log[x]});
                found[grp][it->second].coef += whole.coef[x];
            }
            bool again = false;
            std::vector<Monomial> kept;
            for (std::size_t grp = 0; grp < cut.size(); ++grp) {
                if (cut[grp] == none) continue;
                double largest = 0;
                bool any = false;
                for (const Monomial& mono : found[grp])
                    if (mono.coef != 0) {
                        largest =
                            any ? std::max(largest, term_value(mono.ids)) : term_value(mono.ids);
                        any = true;
                    }
                if (!any) {
                    // nothing at or above the cut survives: look lower
                    if (floor[grp] != none && cut[grp] <= floor[grp]) continue;
                    cut[grp] =
                        floor[grp] != none ? std::max(cut[grp] - 4, floor[grp]) : cut[grp] - 4;
                    again = true;
                    continue;
                }
                const double limit = t * largest;
                const double need = limit > 0 ? std::log2(limit) - slack : none;
                if (need < cut[grp]) {
                    cut[grp] = need;
                    again = true;
                    continue;
                }
                for (Monomial& mono : found[grp])
                    if (mono.coef != 0 && !(term_value(mono.ids) < limit))
                        kept.push_back(std::move(mono));
            }
            if (!again) return kept;
        }
    }
};

}  // namespace

std::string DeterminantGraph::approximate(double t, const FactorValue& value, Kept* kept) const {
    const GraphData& g = *data_;
    if (kept) *kept = Kept{};
    if (!g.usable || g.zero) return "+0";
    EngineRun text;
    text.factors = g.run.factors;
    text.memory_limit = run_memory_budget();
    Approximation a(g, value, text.memory_limit);
    const std::vector<Monomial> terms =
        a.kept_terms(t, std::log2(mpf_class(size().products, 128).get_d()) + 1);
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
