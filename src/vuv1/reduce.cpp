// Removal of the nullors: a nullator merges two columns (the two voltages are
// one unknown), a norator merges two rows (the two current balances become
// one). A pair to ground removes its column or row outright.
#include <utility>

#include "driver/fatal.h"
#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

namespace {

void empty_column(Vuv1& run, Index c) {
    run.variable[static_cast<size_t>(c)].clear();
    for (Index r = 1; r <= run.last_index; ++r) run.entry(r, c).clear();
}

void empty_row(Vuv1& run, Index r) {
    run.source[static_cast<size_t>(r)].clear();
    for (Index c = 1; c <= run.last_index; ++c) run.entry(r, c).clear();
}

}  // namespace

void nullator(Vuv1& run) {
    const Index n = run.last_index;
    for (size_t i = 0; i < run.nullors.size(); ++i) {
        NullorRecord& rec = run.nullors[i];
        if (rec.nullator_a == rec.nullator_b) {
            ++run.degenerate_nullators;
            continue;
        }
        Index gone, keep = 0;
        if (rec.nullator_a != 0 && rec.nullator_b != 0) {
            if (rec.nullator_a > rec.nullator_b) std::swap(rec.nullator_a, rec.nullator_b);
            keep = rec.nullator_a;
            gone = rec.nullator_b;
            for (Index r = 1; r <= n; ++r) add_into(run.entry(r, keep), run.entry(r, gone));
        } else {
            gone = rec.nullator_a != 0 ? rec.nullator_a : rec.nullator_b;
        }
        for (size_t j = i + 1; j < run.nullors.size(); ++j) {
            if (run.nullors[j].nullator_a == gone) run.nullors[j].nullator_a = keep;
            if (run.nullors[j].nullator_b == gone) run.nullors[j].nullator_b = keep;
        }
        empty_column(run, gone);
    }
}

void norator(Vuv1& run) {
    const Index n = run.last_index;
    for (size_t i = 0; i < run.nullors.size(); ++i) {
        NullorRecord& rec = run.nullors[i];
        if (rec.norator_a == rec.norator_b) {
            ++run.degenerate_norators;
            continue;
        }
        Index gone, keep = 0;
        if (rec.norator_a != 0 && rec.norator_b != 0) {
            if (rec.norator_a > rec.norator_b) std::swap(rec.norator_a, rec.norator_b);
            keep = rec.norator_a;
            gone = rec.norator_b;
            for (Index c = 1; c <= n; ++c) add_into(run.entry(keep, c), run.entry(gone, c));
            add_into(run.source[static_cast<size_t>(keep)], run.source[static_cast<size_t>(gone)]);
        } else {
            gone = rec.norator_a != 0 ? rec.norator_a : rec.norator_b;
        }
        for (size_t j = i + 1; j < run.nullors.size(); ++j) {
            if (run.nullors[j].norator_a == gone) run.nullors[j].norator_a = keep;
            if (run.nullors[j].norator_b == gone) run.nullors[j].norator_b = keep;
        }
        empty_row(run, gone);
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
