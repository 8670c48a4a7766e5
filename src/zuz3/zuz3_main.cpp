// ZUZ3's entry: the stage guard around the analysis, and the report copied
// over the request file.
#include <cstdio>

#include "common/fatal.h"
#include "common/platform.h"
#include "common/progress.h"
#include "common/stage_guard.h"
#include "common/stages.h"
#include "report/report.h"
#include "zuz3/zuz3.h"

namespace tarvel::zuz3 {

namespace {

// The order of steps matters. The analysis runs first. The request is reset and the report is
// closed before copy writes the handoff file over the request file. The handoff file is removed
// only after the copy. A nonzero fclose result is passed to cannot_open under this stage's name
// with the "copy" tag.
void run_stage(Zuz3& z) {
    ProgressStep step;
    analyse_filters(z);
    z.request.reset();
    if (std::fclose(z.report.release()) != 0)
        cannot_open(z.handoff_name, stage_name(Stage::zuz3), "copy");
    copy(z.handoff_name, z.request_name, Stage::zuz3, "copy");
    std::remove(z.handoff_name.c_str());
    step.finish();
    std::fputs("Done\n", stdout);
    std::fflush(stdout);
}

}  // namespace

}  // namespace tarvel::zuz3

namespace tarvel {

// Without a second argument, handoff_name keeps the value Zuz3 gives it. The name is registered in
// the handoff abort slot before the guarded stage runs. abort_reset is called both before the
// install and after guard_stage returns. The status from guard_stage is the return value.
int zuz3_main(int argc, char** argv) {
    std::fputs("\nProcessing: Filter Functions...", stdout);
    std::fflush(stdout);
    abort_reset();
    abort_install(true);

    zuz3::Zuz3 z;
    if (argc >= 2) z.handoff_name = argv[1];
    abort_register(zuz3::AbortSlot::handoff, z.handoff_name);

    int status = guard_stage(Stage::zuz3, [&] { zuz3::run_stage(z); });
    abort_reset();
    return status;
}

}  // namespace tarvel
