// Placeholder entry until the stage is built.
#include <cstdio>

#include "driver/console.h"
#include "driver/stage_guard.h"
#include "driver/stages.h"

namespace tarvel {

int vuv1_main(int argc, char** argv) {
    abort_reset();
    abort_install(false);
    // The last argument, not argv[1], is registered for removal on abort; with no argument nothing
    // is.
    if (argc >= 2) abort_register(0, argv[argc - 1]);
    return guard_stage([] {
        // The input file is asked for before the stage always fails, and the answer is not used.
        input_file_prompt("\n\nINPUT FILE NAME [.cir] : ", ".cir", true, "VUV1", "files");
        fail("\n\nVUV1 is not built yet. (VUV1 : main)\n"); });
}

}  // namespace tarvel
