// Placeholder entry until the stage is built.
#include <cstdio>

#include "driver/stage_guard.h"
#include "driver/stages.h"

namespace tarvel {

int dod4_main(int argc, char** argv) {
    abort_reset();
    abort_install(true);
    if (argc >= 2) abort_register(0, argv[argc - 1]);
    return guard_stage([] { fail("\n\nDOD4 is not built yet. (DOD4 : main)\n"); });
}

}  // namespace tarvel
