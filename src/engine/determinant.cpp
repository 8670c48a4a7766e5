// The engine's entry point: the term form and coefficient width for the
// matrix at hand, and the expansion repeated wider when a count overflows.
#include "engine/determinant.h"

#include <algorithm>
#include <new>

#include "algebra/algebra.h"
#include "common/platform.h"
#include "engine/expansion.h"
#include "engine/packed_terms.h"
#include "engine/reference.h"
#include "engine/term_lists.h"

namespace tarvel {

namespace engine {
namespace {

// Runs an expansion with 64-bit coefficients and, when a count overflows,
// again with 128-bit ones.
template <class Narrow, class Wide>
std::string run_widening(EngineRun& run, bool wide_first, Narrow narrow, Wide wide) {
    // Unless 128-bit coefficients were asked for first, the 64-bit run is tried. Its overflow is
    // swallowed, and the whole expansion is redone wider from the start.
    if (!wide_first) {
        try {
            return narrow();
        } catch (const CoefOverflow&) {}
    }
    // The flag reaches the caller through run.stats. live_bytes is reset because the narrow run's
    // minors were destroyed as its exception unwound, so its byte count describes nothing still
    // held.
    run.stats.wide_coefficients = true;
    run.live_bytes = 0;
    try {
        return wide();
    } catch (const CoefOverflow&) {
        // a count beyond 2^127 copies of one term cannot be written out
        EngineRun::out_of_memory();
    }
}

template <class Id, class Coef>
std::string run_lists(EngineRun& run) {
    Expansion<ListPoly<Id, Coef>, ListBuilder<Id, Coef>> ex{run};
    ListPoly<Id, Coef> det = ex.expand();
    // the columns were taken in run.order: that permutation's sign
    return render_lists<Id, Coef>(run, std::move(det), column_order_odd(run));
}

template <class Id>
std::string run_lists_widening(EngineRun& run, bool wide_first) {
    // The id-list path also clears the held-byte count before the narrow run, so the accounting
    // starts from zero.
    run.live_bytes = 0;
    return run_widening(
        run, wide_first, [&] { return run_lists<Id, long long>(run); },
        [&] { return run_lists<Id, __int128>(run); });
}

template <std::size_t W, class Coef>
std::string run_packed(EngineRun& run) {
    Expansion<PackedPoly<W, Coef>, MergeBuilder<W, Coef>> ex{run};
    PackedPoly<W, Coef> det = ex.expand();
    // In count-only mode the expansion counts the last minor as it streams and returns an empty
    // polynomial, so there is nothing to render.
    if (run.count_only) return std::string();
    return render_packed<W, Coef>(run, std::move(det), column_order_odd(run));
}

template <std::size_t W>
std::string run_packed_widening(EngineRun& run, bool wide_first) {
    return run_widening(
        run, wide_first, [&] { return run_packed<W, long long>(run); },
        [&] { return run_packed<W, __int128>(run); });
}

}  // namespace

}  // namespace engine

std::string fast_determinant(const SymMatrix& y, bool error_analysis) {
    // These are the defaults: a memory budget taken from the machine, packed terms, 64-bit
    // coefficients first, and no facts or statistics.
    return fast_determinant(y, error_analysis, FastDetOptions{}, nullptr);
}

std::string fast_determinant(const SymMatrix& y, bool error_analysis, const FastDetOptions& options,
                             FastDetStats* stats) {
    using namespace engine;
    EngineRun run;
    run.n = y.size();
    run.error_analysis = error_analysis;
    run.memory_limit = options.memory_limit ? options.memory_limit : run_memory_budget();
    run.count_only = options.count_only;
    // Facts are cleared even when count_only withholds them, so a caller never reads stale
    // entries. run keeps pointers into options, which stay valid only for this call.
    if (options.facts) {
        options.facts->clear();
        if (!options.count_only) run.facts = options.facts;
        if (options.factor_value) run.factor_value = &options.factor_value;
        if (options.factor_count) run.factor_count = &options.factor_count;
    }
    std::string out;
    try {
        if (run.n == 0) {
            out = "+1";
        } else if (run.n == 1 || has_number_body(y)) {
            // the reference: a single entry is only reduced
            out = expand_det_reference(AlgebraContext{Stage::rad2, error_analysis}, y);
            // The reference's text is counted after it is written; "+0" has no terms.
            if (out != "+0") run.stats.terms = count_terms(out);
            run.stats.characters = out.size();
        } else {
            read_entries(run, y);
            run.order = column_order(run);
            // With packing off, SIZE_MAX words sends the run to the id-list path. For example, 20
            // factors need 5 bits each, so 12 fit in a word; a longest product of 30 factors needs
            // 3 words and takes the 4-word instantiation.
            const std::size_t words = options.packed_terms ? packed_words(run) : SIZE_MAX;
            const bool wide = options.wide_coefficients;
            if (words <= 1) out = run_packed_widening<1>(run, wide);
            else if (words <= 2) out = run_packed_widening<2>(run, wide);
            else if (words <= 4) out = run_packed_widening<4>(run, wide);
            else if (words <= 8) out = run_packed_widening<8>(run, wide);
            else if (run.factors.names.size() < 0xffff)
                out = run_lists_widening<std::uint16_t>(run, wide);
            else out = run_lists_widening<std::uint32_t>(run, wide);
        }
    } catch (const std::bad_alloc&) {
        // An allocation failure anywhere in the expansion ends with the stage's out-of-memory
        // message.
        EngineRun::out_of_memory();
    }
    if (run.count_only) {
        out.clear();
        // A determinant counted as zero would be written as two characters.
        if (run.stats.terms == 0) run.stats.characters = 2;  // "+0"
    }
    // Statistics are optional; they are copied out only when the caller passed somewhere to put
    // them.
    if (stats) *stats = run.stats;
    return out;
}

}  // namespace tarvel
