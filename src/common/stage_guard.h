// The common frame of a stage entry: the body runs inside a guard that turns
// a Fatal into its console message followed by the stage's abort path.
#pragma once

#include <new>
#include <stdexcept>
#include <string_view>

#include "common/fatal.h"
#include "common/platform.h"
#include "common/stage_tag.h"

namespace tarvel {

// Fixed texts: when memory is exhausted, building a message on the heap may
// fail as well.
constexpr std::string_view out_of_memory_text(Stage s) {
    switch (s) {
        case Stage::vuv1: return "\n\nOut of memory. (VUV1 : mem_check)\n";
        case Stage::rad2: return "\n\nOut of memory. (RAD2 : mem_check)\n";
        case Stage::zuz3: return "\n\nOut of memory. (ZUZ3 : mem_check)\n";
        case Stage::dod4: return "\n\nOut of memory. (DOD4 : mem_check)\n";
    }
    return "\n\nOut of memory.\n";
}

// Runs the stage's body; returns 0 when it completes and 1 after the abort
// path of a fatal error. A failed allocation or a string that cannot grow any
// further, should one escape the stage's own handling, is still the stage's
// out-of-memory end.
template <class Body>
int guard_stage(Stage stage, Body&& body) {
    try {
        body();
        return 0;
    } catch (const Fatal& f) {
        abort_with_message(f.message);
    } catch (const std::bad_alloc&) {
        abort_with_message(out_of_memory_text(stage));
    } catch (const std::length_error&) {
        abort_with_message(out_of_memory_text(stage));
    }
    return 1;
}

}  // namespace tarvel
