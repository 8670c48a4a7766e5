// Cramer's rule on the determinant engine.
#include <cstdio>

#include "common/fatal.h"
#include "engine/determinant.h"
#include "engine/graph.h"
#include "rad2/rad2.h"

namespace tarvel {

const std::string& cramer_det(Rad2& r, int k) {
    if (k < -1 || k >= static_cast<int>(r.n))
        fail("\n\nNo unknown " + std::to_string(k + 1) + " in the matrix. (RAD2 : cramer_det)\n");
    std::optional<std::string>& slot = r.result[static_cast<size_t>(k + 1)];
    if (slot) return *slot;

    r.ctx.error_analysis = r.error_analysis != 0;
    const size_t n = r.n;
    if (k >= 0) {
        // Column k takes the source vector for the expansion.
        for (size_t i = 0; i < n; ++i) {
            r.saved_column[i] = std::move(r.Y[i][k]);
            r.saved_count[i][k] = r.Y_count[i][k];
            r.Y[i][k] = r.I[i];
            r.Y_count[i][k] = r.I_count[i];
        }
    }
    // The size comes from the expansion graph before anything is expanded.
    std::string too_large;
    if (const DeterminantGraph graph(r.Y, r.ctx.error_analysis); graph.usable()) {
        const DeterminantSize size = graph.size();
        if (too_large_to_write(size))
            too_large = (k < 0 ? std::string("The denominator") : "The numerator of " + r.V[k].substr(1)) + " has " +
                        rough_count(size.products) + " products (about " + rough_count(size.characters, 1) +
                        " characters); too large to write.";
    }
    std::string det = too_large.empty() ? fast_determinant(r.Y, r.ctx.error_analysis) : std::string();
    if (k >= 0) {
        for (size_t i = 0; i < n; ++i) {
            r.Y[i][k] = std::move(r.saved_column[i]);
            r.Y_count[i][k] = r.saved_count[i][k];
            r.saved_column[i].clear();
        }
    }
    if (!too_large.empty()) throw ResultTooLarge{too_large};

    if (r.data) {
        // The text goes out in one piece, not through the formatter.
        std::fprintf(r.data, "%d %zu\n", k, det.size());
        std::fwrite(det.data(), 1, det.size(), r.data);
        std::fputc('\n', r.data);
        flush_data(r);
    }
    if (k == -1 && r.request_pending() && r.request)
        write_labelled(r.ctx, r.request, "Denominator", det);
    slot = std::move(det);
    return *slot;
}

}  // namespace tarvel
