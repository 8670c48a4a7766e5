// The engine's entry point: the term form and coefficient width for the
// matrix at hand, and the expansion repeated wider when a count overflows.
#include "engine/determinant.h"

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
    if (!wide_first) {
        try {
            return narrow();
        } catch (const CoefOverflow&) {
        }
    }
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
    run.live_bytes = 0;
    return run_widening(
        run, wide_first, [&] { return run_lists<Id, long long>(run); },
        [&] { return run_lists<Id, __int128>(run); });
}

template <std::size_t W, class Coef>
std::string run_packed(EngineRun& run) {
    Expansion<PackedPoly<W, Coef>, MergeBuilder<W, Coef>> ex{run};
    PackedPoly<W, Coef> det = ex.expand();
    if (run.count_only) return std::string();
    return render_packed<W, Coef>(run, std::move(det), column_order_odd(run));
}

template <std::size_t W>
std::string run_packed_widening(EngineRun& run, bool wide_first) {
    return run_widening(
        run, wide_first, [&] { return run_packed<W, long long>(run); },
        [&] { return run_packed<W, __int128>(run); });
}

// Three quarters of the memory that is free when the expansion starts, so
// that a result too large to hold ends with the message, not in swapping
// or in the neighbours' memory.
std::size_t default_memory_limit() {
    const std::size_t free_bytes = available_memory();
    if (free_bytes == 0) return std::size_t(1) << 32;
    return std::max<std::size_t>(free_bytes / 4 * 3, std::size_t(256) << 20);
}

// A term whose body starts with "1" but goes on ("10", "1*G1") is unity
// inside the reference's products, yet it stands written as it is when every
// other term of its transversal is unity as well, and which one then stands
// depends on the order in which the reference multiplies. The memoised
// expansion cannot follow that order; such matrices (hand-edited files
// only) take the reference expansion.
bool has_number_body(const SymMatrix& y) {
    const AlgebraContext text{Stage::rad2, false};
    std::string term;
    for (const auto& row : y)
        for (const std::string& e : row)
            for (std::size_t pos = 0; pos < e.size();) {
                pos = getterm(text, e, pos, term);
                const std::size_t body = (term[0] == '+' || term[0] == '-') ? 1 : 0;
                if (term.size() > body + 1 && term[body] == '1') return true;
            }
    return false;
}

}  // namespace
}  // namespace engine

std::string fast_determinant(const SymMatrix& y, bool error_analysis) {
    return fast_determinant(y, error_analysis, FastDetOptions{}, nullptr);
}

std::string fast_determinant(const SymMatrix& y, bool error_analysis, const FastDetOptions& options,
                             FastDetStats* stats) {
    using namespace engine;
    EngineRun run;
    run.n = y.size();
    run.error_analysis = error_analysis;
    run.memory_limit = options.memory_limit ? options.memory_limit : default_memory_limit();
    run.count_only = options.count_only;
    std::string out;
    try {
        if (run.n == 0) {
            out = "+1";
        } else if (run.n == 1 || has_number_body(y)) {
            // the reference: a single entry is only reduced
            out = expand_det_reference(AlgebraContext{Stage::rad2, error_analysis}, y);
            if (out != "+0") run.stats.terms = count_terms(out);
            run.stats.characters = out.size();
        } else {
            read_entries(run, y);
            run.order = column_order(run);
            const std::size_t words = options.packed_terms ? packed_words(run) : SIZE_MAX;
            const bool wide = options.wide_coefficients;
            if (words <= 1)
                out = run_packed_widening<1>(run, wide);
            else if (words <= 2)
                out = run_packed_widening<2>(run, wide);
            else if (words <= 4)
                out = run_packed_widening<4>(run, wide);
            else if (words <= 8)
                out = run_packed_widening<8>(run, wide);
            else if (run.factors.names.size() < 0xffff)
                out = run_lists_widening<std::uint16_t>(run, wide);
            else
                out = run_lists_widening<std::uint32_t>(run, wide);
        }
    } catch (const std::bad_alloc&) {
        EngineRun::out_of_memory();
    }
    if (run.count_only) {
        out.clear();
        if (run.stats.terms == 0) run.stats.characters = 2;  // "+0"
    }
    if (stats) *stats = run.stats;
    return out;
}

}  // namespace tarvel
