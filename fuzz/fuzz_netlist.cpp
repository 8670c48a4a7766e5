// The netlist reader: both passes, the stamps, the nullor reductions and the
// matrix file text. A matrix that VUV1 writes must load in RAD2 as it is.
#include <cstdlib>

#include "common/fatal.h"
#include "fuzz_support.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "vuv1/vuv1.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string matrix;
    bool nonideal = false;
    try {
        tarvel::vuv1::Vuv1 run;
        matrix = tarvel::vuv1::netlist_to_matrix(fuzz::as_text(data, size), run);
        nonideal = run.nonideal_flag;
    } catch (const tarvel::Fatal&) {
        return 0;
    }

    // The matrix file goes on to RAD2's loader; its own output must never be
    // refused there. (A netlist without any node gives a matrix of size 0,
    // which RAD2 refuses with its own message: that run still ends cleanly.)
    if (matrix.find("\nMATRIX SIZE = 0 x 0\n") != std::string::npos) return 0;
    fuzz::InStream in(matrix);
    tarvel::rad2::Rad2 r;
    r.ctx.max_length = fuzz::max_length;
    r.input_name = "fuzz.mtx";
    r.data_name = "/dev/null";
    r.ctx.error_analysis = nonideal;
    r.input.reset(in.release());
    try {
        tarvel::rad2::getdata(r);
    } catch (const tarvel::Fatal& f) {
        std::fprintf(stderr, "VUV1's matrix file refused by RAD2:%s\n%s\n", f.message.c_str(),
                     matrix.c_str());
        std::abort();
    }
    return 0;
}
