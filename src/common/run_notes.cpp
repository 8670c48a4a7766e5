/*
 * Hands every caller the same process-wide RunNotes, created on first call.
 */
#include "common/run_notes.h"

namespace tarvel {

RunNotes& run_notes() {
    // Function-local static: constructed once, thread-safely, on first use.
    static RunNotes notes;
    return notes;
}

}  // namespace tarvel
