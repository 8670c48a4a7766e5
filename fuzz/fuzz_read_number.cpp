// Numbers with a scale suffix: the value answers of RAD2, ZUZ3 and DOD4 and
// the element values of the netlist share one reader.
#include <cmath>

#include "fuzz_support.h"
#include "common/values.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const tarvel::NumberReading reading = tarvel::read_number_reading(text);
    volatile size_t n = tarvel::reading_notice(text, reading).size();
    (void)n;
    return 0;
}
