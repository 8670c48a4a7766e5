// The shape of the memoised expansion: which minors each column step forms,
// and from which.
#include "engine/expansion.h"

namespace tarvel::engine {

// For each row, this finds the step j of the last column, in expansion order, where the row has a
// nonzero entry. A row with no entries keeps 0.
std::vector<std::size_t> last_use_of_rows(const EngineRun& run) {
    std::vector<std::size_t> last_use(run.n, 0);
    for (std::size_t j = 0; j < run.n; ++j)
        for (std::size_t r = 0; r < run.n; ++r)
            if (!run.entries[r][run.order[j]].terms.empty()) last_use[r] = j;
    return last_use;
}

// Each previous minor is grown by every row that has a nonzero entry in this column and is not yet
// in the minor, provided the grown set holds every row due now. The hash index merges equal grown
// sets, so each new minor lists every source it sums.
ExpansionStep expansion_step(const EngineRun& run, const std::vector<std::size_t>& last_use,
                             std::size_t j, const std::vector<const RowSet*>& previous) {
    const std::size_t n = run.n;
    const std::size_t col = run.order[j];
    ExpansionStep step;
    std::unordered_map<RowSet, std::size_t, RowSetHash> index;
    std::vector<std::size_t> due;  // rows whose last entry is in this column
    for (std::size_t r = 0; r < n; ++r)
        if (last_use[r] == j && !run.entries[r][col].terms.empty()) due.push_back(r);
    for (std::size_t s = 0; s < previous.size(); ++s) {
        const RowSet& rows = *previous[s];
        for (std::size_t r = 0; r < n; ++r) {
            if (run.entries[r][col].terms.empty() || has_row(rows, r)) continue;
            bool ok = true;
            // A due row that this minor leaves out could never join later, so any minor grown from
            // it would be zero.
            for (std::size_t d : due)
                if (d != r && !has_row(rows, d)) ok = false;
            if (!ok) continue;
            RowSet grown = rows;
            grown[r / 64] |= std::uint64_t(1) << (r % 64);
            auto [it, fresh] = index.try_emplace(grown, step.rows.size());
            if (fresh) {
                step.rows.push_back(std::move(grown));
                step.sources.emplace_back();
            }
            // row r stands at position rows_below+1 of the j+1 rows, the column at j+1
            const std::size_t pos = rows_below(rows, r) + 1;
            // This is the Laplace sign (-1)^(row+column), with 1-based places inside the new
            // minor. For example, with j=1, previous rows {3} and r=1, pos=1 and 1+1+1=3 is odd,
            // so the sign is -1.
            step.sources[it->second].push_back({s, r, ((pos + j + 1) % 2) ? -1 : 1});
        }
    }
    return step;
}

std::vector<double> step_work(const EngineRun& run, const std::vector<std::size_t>& last_use) {
    std::vector<double> work(run.n, 0.0);
    std::vector<RowSet> rows(1, RowSet((run.n + 63) / 64, 0));
    // The empty minor counts as one product, so the first step's work is the number of terms in
    // its column.
    std::vector<double> products(1, 1.0);  // per minor of the step before
    for (std::size_t j = 0; j < run.n; ++j) {
        std::vector<const RowSet*> previous;
        for (const RowSet& r : rows) previous.push_back(&r);
        ExpansionStep step = expansion_step(run, last_use, j, previous);
        std::vector<double> next(step.rows.size(), 0.0);
        for (std::size_t t = 0; t < next.size(); ++t)
            for (const MinorSource& src : step.sources[t])
                next[t] += products[src.from] *
                           static_cast<double>(run.entries[src.row][run.order[j]].terms.size());
        // A step's work is the sum over its minors. Doubles hold counts too large for integers,
        // approximately, which is enough for progress shares.
        for (double p : next) work[j] += p;
        rows = std::move(step.rows);
        products = std::move(next);
    }
    return work;
}

}  // namespace tarvel::engine
