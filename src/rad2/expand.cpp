// Cramer's rule on the determinant engine.
#include <cstdio>

#include "common/fatal.h"
#include "engine/determinant.h"
#include "rad2/data_file.h"
#include "rad2/rad2.h"
#include "report/request_file.h"

namespace tarvel {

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
    std::string det = fast_determinant(r.Y, r.ctx.error_analysis);

    data_record(r, k, det);
    if (k == -1 && r.request_pending() && r.request)
        write_request_record(r.ctx, r.request.get(), "Denominator", det);
    slot = std::move(det);
    return *slot;
}

}  // namespace tarvel
