// The filter request file through ZUZ3: head, both sections, classification
// and the typeset report.
//
// First byte: bit 0 gives the run a value list (the symbols below), so the
// numerical parts of the report run too; a symbol missing from it asks the
// empty console. The rest is the request file.
#include "common/fatal.h"
#include "fuzz_support.h"
#include "zuz3/zuz3.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::InStream in(fuzz::as_text(data + 1, size - 1));
    tarvel::zuz3::Zuz3 z;
    z.ctx.max_length = fuzz::max_length;
    z.request_name = "fuzz.fun";
    z.request = tarvel::borrow_stream(in.file);
    z.report.reset(fuzz::sink());
    if (data[0] & 1) {
        z.have_values = true;
        // Names as ZUZ3 keeps them: every s removed.
        z.value_table = {{"G1", 1e-3}, {"G2", 2e-3},  {"G3", -5e-4}, {"C1", 1e-9}, {"C2", 2e-9},
                         {"GM", 4e-2}, {"GPI", 1e-4}, {"k1", 1e-6},  {"A", 0.0}};
    }
    try {
        tarvel::zuz3::read_head(z);
        tarvel::zuz3::analyse_sections(z);
    } catch (const tarvel::Fatal&) {}
    return 0;
}
