// Numbers with a scale suffix: the value answers of RAD2, ZUZ3 and DOD4
// (read_number) and the element values of the netlist (parse_value).
#include <cmath>

#include "common/fatal.h"
#include "fuzz_support.h"
#include "common/values.h"
#include "vuv1/vuv1.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    volatile double a = tarvel::read_number(text);
    (void)a;
    try {
        volatile double b = tarvel::vuv1::parse_value(text);
        (void)b;
    } catch (const tarvel::Fatal&) {
    }
    return 0;
}
