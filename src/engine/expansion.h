// Laplace expansion column by column with minors memoised by row set; the
// term form (id lists or packed words) is a template argument.
#pragma once

#include <unordered_map>
#include <vector>

#include "common/progress.h"
#include "engine/run.h"

namespace tarvel::engine {

using RowSet = std::vector<std::uint64_t>;

struct RowSetHash {
    std::size_t operator()(const RowSet& s) const {
        std::uint64_t h = 0;
        for (auto w : s) h = mix64(h ^ w);
        return h;
    }
};

inline bool has_row(const RowSet& s, std::size_t r) { return (s[r / 64] >> (r % 64)) & 1; }

inline std::size_t rows_below(const RowSet& s, std::size_t r) {
    std::size_t count = 0;
    for (std::size_t w = 0; w < r / 64; ++w)
        count += static_cast<std::size_t>(__builtin_popcountll(s[w]));
    if (r % 64)
        count += static_cast<std::size_t>(
            __builtin_popcountll(s[r / 64] & ((std::uint64_t(1) << (r % 64)) - 1)));
    return count;
}

// One step of the expansion: the minors of the first j + 1 columns, each
// with the minors of j columns it is formed from (row r of the column
// joins minor `from`, with the sign of its place).
struct MinorSource {
    std::size_t from, row;
    int sign;
};

struct ExpansionStep {
    std::vector<RowSet> rows;                       // row set of each new minor
    std::vector<std::vector<MinorSource>> sources;  // per new minor
};

// Row j of the last_use table: the expansion step of each row's last entry.
std::vector<std::size_t> last_use_of_rows(const EngineRun& run);

// The minors of step j (columns order[0..j]) from those of step j - 1, given
// their row sets. A row whose last entry lies in this column must be used
// now, so minors that leave it out are never formed.
ExpansionStep expansion_step(const EngineRun& run, const std::vector<std::size_t>& last_use,
                             std::size_t j, const std::vector<const RowSet*>& previous);

// The products (before cancellation) that each step forms, as doubles: the
// expansion's shape without its polynomials, for telling its progress in
// shares of the whole work. The last steps of a ladder hold nearly all of it.
std::vector<double> step_work(const EngineRun& run, const std::vector<std::size_t>& last_use);

template <class P, class Builder>
struct Expansion {
    EngineRun& run;

    struct State {
        RowSet rows;
        P poly;
        std::size_t users = 0;
    };

    // A minor is the determinant of the first j columns (in expansion order)
    // against one set of j rows.
    P expand() {
        const std::size_t n = run.n;
        const std::size_t words = (n + 63) / 64;
        const std::vector<std::size_t> last_use = last_use_of_rows(run);

        std::vector<State> level(1);
        level[0].rows.assign(words, 0);
        level[0].poly = P::unity();
        run.live_bytes = level[0].poly.bytes();
        const std::vector<double> work =
            progress_shown() ? step_work(run, last_use) : std::vector<double>();
        double total = 0, done = 0;
        for (double w : work) total += w;

        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t col = run.order[j];
            std::vector<const RowSet*> previous;
            for (const auto& st : level) previous.push_back(&st.rows);
            ExpansionStep step = expansion_step(run, last_use, j, previous);
            std::vector<State> next(step.rows.size());
            for (std::size_t t = 0; t < next.size(); ++t) {
                next[t].rows = std::move(step.rows[t]);
                for (const MinorSource& src : step.sources[t]) ++level[src.from].users;
            }
            for (auto& st : level)
                if (st.users == 0) {
                    run.live_bytes -= st.poly.bytes();
                    st.poly = P();
                }
            for (std::size_t t = 0; t < next.size(); ++t) {
                const auto& sources = step.sources[t];
                std::size_t expect = 0;
                for (const MinorSource& src : sources)
                    expect += level[src.from].poly.size() * run.entries[src.row][col].terms.size();
                Builder b(run, expect);
                for (const MinorSource& src : sources)
                    b.add_product(run.entries[src.row][col], level[src.from].poly, src.sign);
                b.check_memory();
                if constexpr (requires { b.count(); }) {
                    if (run.count_only && j + 1 == n) {
                        b.count();  // the determinant is counted as it streams out, never held
                        return P();
                    }
                }
                next[t].poly = b.finish();
                if (total > 0)
                    report_progress((done + work[j] * static_cast<double>(t + 1) /
                                                static_cast<double>(next.size())) /
                                    total);
                run.live_bytes += next[t].poly.bytes();
                ++run.stats.minors;
                for (const MinorSource& src : sources)
                    if (--level[src.from].users == 0) {
                        run.live_bytes -= level[src.from].poly.bytes();
                        level[src.from].poly = P();
                    }
            }
            if (total > 0) done += work[j];
            level.clear();
            for (auto& st : next)
                if (st.poly.size() > 0) level.push_back(std::move(st));
                else run.live_bytes -= st.poly.bytes();
            if (level.empty()) return {};
        }
        return std::move(level[0].poly);
    }
};

}  // namespace tarvel::engine
