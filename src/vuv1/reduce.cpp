// Removal of the nullors: a nullator merges two columns (the two voltages are
// one unknown), a norator merges two rows (the two current balances become
// one). A pair to ground removes its column or row outright.
#include <unordered_map>
#include <utility>

#include "driver/fatal.h"
#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

namespace {

// The renames one reduction has made so far: a removed index maps to the
// index that took its place (0 for ground). Following the chain gives what
// renaming every later record at once would have left in a field.
struct Renames {
    std::unordered_map<Index, Index> to;

    Index resolve(Index i) {
        Index j = i;
        for (auto it = to.find(j); it != to.end(); it = to.find(j)) j = it->second;
        // Shorten the chain for the next lookup.
        for (auto it = to.find(i); it != to.end() && it->second != j; it = to.find(i)) {
            const Index next = it->second;
            it->second = j;
            i = next;
        }
        return j;
    }
};

void remove_column(Vuv1& run, Index c) {
    auto col = run.columns.find(c);
    if (col != run.columns.end()) {
        for (Index r : col->second) run.rows[r].erase(c);
        run.columns.erase(col);
    }
    run.removed_columns.insert(c);
}

void remove_row(Vuv1& run, Index r) {
    auto row = run.rows.find(r);
    if (row != run.rows.end()) {
        for (const auto& [c, entry] : row->second) run.columns[c].erase(r);
        run.rows.erase(row);
    }
    run.sources.erase(r);
    run.removed_rows.insert(r);
}

// Entry (r, keep) of every row from 1 upward gets entry (r, gone) added.
void merge_column(Vuv1& run, Index keep, Index gone) {
    auto col = run.columns.find(gone);
    if (col == run.columns.end()) return;
    // entry_cell only adds to column keep and to rows' maps: this set and
    // the entries read stay valid.
    for (Index r : col->second)
        if (r >= 1) add_into(entry_cell(run, r, keep), run.rows[r][gone]);
}

// Entry (keep, c) of every column from 1 upward gets entry (gone, c) added,
// and the source entry likewise.
void merge_row(Vuv1& run, Index keep, Index gone) {
    auto row = run.rows.find(gone);
    if (row != run.rows.end()) {
        // entry_cell only adds to row keep: row gone stays as it is.
        for (const auto& [c, entry] : row->second)
            if (c >= 1) add_into(entry_cell(run, keep, c), entry);
    }
    auto src = run.sources.find(gone);
    if (src != run.sources.end()) add_into(source_cell(run, keep), src->second);
}

}  // namespace

void nullator(Vuv1& run) {
    Renames renames;
    for (NullorRecord& rec : run.nullors) {
        rec.nullator_a = renames.resolve(rec.nullator_a);
        rec.nullator_b = renames.resolve(rec.nullator_b);
        if (rec.nullator_a == rec.nullator_b) {
            ++run.degenerate_nullators;
            continue;
        }
        Index gone, keep = 0;
        if (rec.nullator_a != 0 && rec.nullator_b != 0) {
            if (rec.nullator_a > rec.nullator_b) std::swap(rec.nullator_a, rec.nullator_b);
            keep = rec.nullator_a;
            gone = rec.nullator_b;
            merge_column(run, keep, gone);
        } else {
            gone = rec.nullator_a != 0 ? rec.nullator_a : rec.nullator_b;
        }
        renames.to[gone] = keep;
        remove_column(run, gone);
    }
}

void norator(Vuv1& run) {
    Renames renames;
    for (NullorRecord& rec : run.nullors) {
        rec.norator_a = renames.resolve(rec.norator_a);
        rec.norator_b = renames.resolve(rec.norator_b);
        if (rec.norator_a == rec.norator_b) {
            ++run.degenerate_norators;
            continue;
        }
        Index gone, keep = 0;
        if (rec.norator_a != 0 && rec.norator_b != 0) {
            if (rec.norator_a > rec.norator_b) std::swap(rec.norator_a, rec.norator_b);
            keep = rec.norator_a;
            gone = rec.norator_b;
            merge_row(run, keep, gone);
        } else {
            gone = rec.norator_a != 0 ? rec.norator_a : rec.norator_b;
        }
        renames.to[gone] = keep;
        remove_row(run, gone);
    }
}

// Every non-degenerate nullator removes one column and every non-degenerate
// norator one row: the matrix stays square exactly when the counts agree.
void kirchhoff_check(const Vuv1& run) {
    if (run.degenerate_nullators != run.degenerate_norators)
        fail("\nSolution is indeterminant. (vuv1 : senddata)\n"
             "\nPlease check input file for violations of Kirchhoff's Laws.\n");
}

}  // namespace tarvel::vuv1
