// DOD4's entry: the stage guard around the analysis, and the report copied
// over the request file.
#include <cstdio>

#include "common/fatal.h"
#include "common/platform.h"
#include "common/progress.h"
#include "common/stage_guard.h"
#include "common/stages.h"
#include "dod4/dod4.h"
#include "report/report.h"

namespace tarvel::dod4 {

namespace {

// Closes both streams, copies the report over the request and removes the
// hand-off file; both ways of ending the stage finish like this.
void finish(Dod4& d) {
    d.request.reset();
    const bool written = !d.report || std::fclose(d.report.release()) == 0;
    if (!written) cannot_open(d.handoff_name, stage_name(Stage::dod4), "open_file");
    copy(d.handoff_name, d.request_name, Stage::dod4, "open_file");
    std::remove(d.handoff_name.c_str());
    abort_register(AbortSlot::handoff, "");
    std::fputs("Done\n", stdout);
    std::fflush(stdout);
}

}  // namespace

}  // namespace tarvel::dod4

namespace tarvel {

int dod4_main(int argc, char** argv) {
    abort_reset();
    std::fputs("\nProcessing: Non-Ideal Error Analysis...", stdout);
    std::fflush(stdout);
    abort_install(true);
    dod4::Dod4 d;
    d.handoff_name = argc >= 2 ? argv[1] : "";
    abort_register(dod4::AbortSlot::handoff, d.handoff_name);
    bool early_end = false;
    const int status = guard_stage(Stage::dod4, [&] {
        ProgressStep step;
        early_end = dod4::analyse_errors(d) == dod4::Outcome::not_second_order;
        step.finish();
        dod4::finish(d);
    });
    // Not second order: the report is in place, but the run ends as failed.
    return early_end ? 1 : status;
}

}  // namespace tarvel
