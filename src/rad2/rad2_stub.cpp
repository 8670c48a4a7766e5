// Placeholder entry until the stage is built.
#include <cstdio>

#include "driver/console.h"
#include "driver/stage_guard.h"
#include "driver/stages.h"

namespace tarvel {

int rad2_main(int argc, char** argv) {
    abort_reset();
    abort_install(true);
    // The last argument is registered in abort slot 0; with more than two arguments the input file
    // name is asked for, and the stage then always fails.
    if (argc >= 2) abort_register(0, argv[argc - 1]);
    const bool prompt = argc > 2;
    return guard_stage([&] {
        if (prompt) input_file_prompt("\n\nINPUT FILE NAME [.mtx] : ", ".mtx", false, "RAD2", "detiofil");
        fail("\n\nRAD2 is not built yet. (RAD2 : main)\n"); });
}

}  // namespace tarvel
