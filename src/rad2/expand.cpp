// Cramer's rule on the determinant engine.
#include <cstdio>

#include "common/fatal.h"
#include "engine/determinant.h"
#include "engine/graph.h"
#include "rad2/data_file.h"
#include "rad2/rad2.h"
#include "report/request_file.h"

namespace tarvel::rad2 {

const std::string& cramer_det(Rad2& r, int k) {
    if (k < -1 || k >= static_cast<int>(r.n))
        fail("\n\nNo unknown " + std::to_string(k + 1) + " in the matrix. (RAD2 : cramer_det)\n");
    std::optional<std::string>& slot = r.result[static_cast<size_t>(k + 1)];
    if (slot) return *slot;

    // Column k and the source vector trade places for the expansion, and
    // back again however it ends.
    struct ColumnSwap {
        Rad2& r;
        int k;
        void run() {
            if (k >= 0)
                for (size_t i = 0; i < r.n; ++i) std::swap(r.Y[i][static_cast<size_t>(k)], r.I[i]);
        }
        ~ColumnSwap() { run(); }
    } swapped{r, k};
    swapped.run();
    // The size comes from the expansion graph before anything is expanded.
    std::string too_large;
    if (const DeterminantGraph graph(r.Y, r.ctx.error_analysis); graph.usable()) {
        const DeterminantSize size = graph.size();
        if (too_large_to_write(size))
            too_large = (k < 0 ? std::string("The denominator") : "The numerator of " + r.V[k].substr(1)) + " has " +
                        rough_count(size.products) + " products (about " + rough_count(size.characters, 1) +
                        " characters); too large to write.";
    }
    if (!too_large.empty()) throw ResultTooLarge{too_large};
    std::string det = fast_determinant(r.Y, r.ctx.error_analysis);

    data_record(r, k, det);
    if (k == -1 && r.request_pending() && r.request)
        write_request_record(r.ctx, r.request.get(), "Denominator", det);
    slot = std::move(det);
    return *slot;
}

}  // namespace tarvel::rad2
