// The common frame of a stage entry: the body runs inside a guard that turns
// a Fatal into its console message followed by the stage's abort path.
#pragma once

#include "driver/fatal.h"
#include "driver/platform.h"

namespace tarvel {

template <class Body>
int guard_stage(Body&& body) {
    try {
        body();
    } catch (const Fatal& f) {
        abort_with_message(f.message);
    } catch (const std::bad_alloc&) {
        abort_with_message("\n\nOut of memory. (tarvel : mem_check)\n");
    }
    return 0;
}

}  // namespace tarvel
