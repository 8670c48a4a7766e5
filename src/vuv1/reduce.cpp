// Removal of the nullors: a nullator merges two columns (the two voltages are
// one unknown), a norator merges two rows (the two current balances become
// one). A pair to ground removes its column or row outright.
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/fatal.h"
#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

namespace {

using Line = std::map<Index, std::string>;  // one column (by row) or one row (by column)
using Lines = std::map<Index, Line>;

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

// Every entry of line keep from index 1 upward gets the same entry of line
// gone added (keep's terms first); entry 0 is left as it was. The shorter
// line is walked: when gone is longer, the two are exchanged first.
void merge_line(Line& keep, Line& gone) {
    gone.erase(0);
    if (gone.size() <= keep.size()) {
        for (const auto& [i, e] : gone) add_into(keep.try_emplace(i, "+0").first->second, e);
        return;
    }
    std::optional<std::string> at0;
    if (auto z = keep.find(0); z != keep.end()) {
        at0 = std::move(z->second);
        keep.erase(z);
    }
    std::swap(keep, gone);  // keep now holds gone's entries, gone keep's own
    for (const auto& [i, own] : gone) {
        auto [it, fresh] = keep.try_emplace(i, "+0");
        prepend_into(it->second, own);
    }
    if (at0) keep.emplace(0, std::move(*at0));
}

// Line gone is added into line keep, then removed.
void merge_and_remove(Lines& lines, Index keep, Index gone) {
    auto g = lines.find(gone);
    if (g == lines.end()) return;
    merge_line(lines[keep], g->second);
    lines.erase(g);
}

Lines transpose(Lines& from) {
    Lines to;
    for (auto& [i, line] : from)
        for (auto& [j, e] : line) to[j].emplace(i, std::move(e));
    from.clear();
    return to;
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
            merge_and_remove(run.cols, keep, gone);
        } else {
            gone = rec.nullator_a != 0 ? rec.nullator_a : rec.nullator_b;
            run.cols.erase(gone);
        }
        renames.to[gone] = keep;
        run.removed_columns.insert(gone);
    }
}

void norator(Vuv1& run) {
    // Rows are merged here, so the entries are held by row meanwhile.
    Lines rows = transpose(run.cols);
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
            merge_and_remove(rows, keep, gone);
            if (auto src = run.sources.find(gone); src != run.sources.end())
                add_into(source_cell(run, keep), src->second);
        } else {
            gone = rec.norator_a != 0 ? rec.norator_a : rec.norator_b;
            rows.erase(gone);
        }
        run.sources.erase(gone);
        renames.to[gone] = keep;
        run.removed_rows.insert(gone);
    }
    run.cols = transpose(rows);
}

// Every non-degenerate nullator removes one column and every non-degenerate
// norator one row: the matrix stays square exactly when the counts agree.
void kirchhoff_check(const Vuv1& run) {
    if (run.degenerate_nullators != run.degenerate_norators)
        fail(
            "\nSolution is indeterminant. (vuv1 : senddata)\n"
            "\nPlease check input file for violations of Kirchhoff's Laws.\n");
}

}  // namespace tarvel::vuv1
