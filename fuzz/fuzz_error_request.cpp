// The error-analysis request file through DOD4: the characteristic equation,
// both error passes and the numerical evaluation.
//
// First byte: bit 0 gives the run a value list (the symbols below; a missing
// one asks the empty console), bit 1 sets the hand-off's merge flag. The rest
// is the request file.
#include "dod4/dod4.h"
#include "common/fatal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::InStream in(fuzz::as_text(data + 1, size - 1));
    tarvel::dod4::Dod4 d;
    d.ctx.max_length = fuzz::max_length;
    d.request_name = "fuzz.err";
    d.request = tarvel::borrow_stream(in.file);
    d.report.reset(fuzz::sink());
    d.merge_flag = (data[0] & 2) ? 1 : 0;
    if (data[0] & 1) {
        d.have_values = true;
        // Both forms of an s name, as DOD4's hand-off reader stores them.
        d.value_table = {{"G1", 1e-3}, {"G2", 2e-3},  {"G3", -5e-4}, {"sC1", 1e-9},
                         {"C1", 1e-9}, {"sC2", 2e-9}, {"C2", 2e-9},  {"k1", 1e-6},
                         {"k2", 2e-7}, {"k", 1e-6},   {"A", 0.0}};
    }
    try {
        tarvel::dod4::analyse_request(d);
    } catch (const tarvel::Fatal&) {}
    return 0;
}
