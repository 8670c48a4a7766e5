// The hand-off file readers: RAD2's layout A, the driver's entry words, and
// layout B as ZUZ3 and DOD4 read it with their value lists.
#include <cstdio>

#include "dod4/dod4.h"
#include "common/fatal.h"
#include "common/handoff.h"
#include "fuzz_support.h"
#include "zuz3/zuz3.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = "handoff.tmp";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    tarvel::handoff_read_a(name);
    tarvel::handoff_read_words(name);
    tarvel::handoff_read_b(name, false);
    tarvel::handoff_read_b(name, true);
    try {
        tarvel::zuz3::Zuz3 z;
        z.ctx.max_length = fuzz::max_length;
        z.handoff_name = name;
        tarvel::zuz3::io(z);
    } catch (const tarvel::Fatal&) {}
    try {
        tarvel::dod4::Dod4 d;
        d.ctx.max_length = fuzz::max_length;
        d.handoff_name = name;
        tarvel::dod4::io(d);
    } catch (const tarvel::Fatal&) {}
    return 0;
}
