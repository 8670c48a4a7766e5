// The matrix file loader of System Mode, the matrix picture and, for systems
// small enough to expand within the time limit, the circuit determinant and
// every Cramer numerator of the loaded entries.
//
// First byte: bit 0 error analysis (truncation in k), bit 1 numerical
// evaluation (an "NV" value then asks the empty console). The rest is the file.
#include "common/fatal.h"
#include "fuzz_support.h"
#include "rad2/load.h"
#include "rad2/rad2.h"

namespace {

// An upper bound of the transversal products of the expansion: per row, the
// terms of all its entries (a column may hold the source vector instead).
double product_bound(const tarvel::rad2::Rad2& r) {
    double bound = 1;
    for (size_t i = 0; i < r.n; ++i) {
        double row = static_cast<double>(tarvel::count_terms(r.I[i]));
        for (size_t j = 0; j < r.n; ++j) row += static_cast<double>(tarvel::count_terms(r.Y[i][j]));
        bound *= row < 1 ? 1 : row;
    }
    return bound;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    fuzz::InStream in(fuzz::as_text(data + 1, size - 1));
    tarvel::rad2::Rad2 r;
    r.ctx.max_length = fuzz::max_length;
    r.system_mode = true;
    r.input_name = "fuzz.mtx";
    r.data_name = "/dev/null";
    r.ctx.error_analysis = (flags & 1) != 0;
    r.numeric = (flags & 2) != 0;
    r.input.reset(in.release());
    r.det = tarvel::OutputFile(tarvel::File(fuzz::sink()));
    try {
        tarvel::rad2::getdata(r);
        tarvel::rad2::print_matrix(r);
        if (r.n <= 6 && product_bound(r) <= 2e4) {
            for (int k = -1; k < static_cast<int>(r.n); ++k) tarvel::rad2::cramer_det(r, k);
        }
    } catch (const tarvel::Fatal&) {}
    return 0;
}
