// RAD2's entry: the stage guard around the order of the run.
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/help.h"
#include "common/fatal.h"
#include "common/handoff.h"
#include "common/platform.h"
#include "common/progress.h"
#include "common/run_notes.h"
#include "common/stage_guard.h"
#include "common/stages.h"
#include "rad2/data_file.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "rad2/solve.h"

namespace tarvel::rad2 {

namespace {

constexpr std::string_view rad2_tag = "RAD2";

// Slot 0 may already be filled, e.g. read from the data file, and is then not expanded again; a
// denominator too large to write stops the stage.
void form_denominator(Rad2& r) {
    if (r.result[0]) return;
    std::fputs("\nProcessing: Denominator...", stdout);
    std::fflush(stdout);
    try {
        ProgressStep step;
        cramer_det(r, -1);
    } catch (const ResultTooLarge& big) {
        // a request needs the whole denominator: the run cannot go on
        fail("\n\n" + big.message +
             (r.ctx.error_analysis ? " The error analysis needs it whole."
                                   : " The filter functions need it whole.") +
             " (RAD2 : cramer_det)\n");
    }
    std::fputs("Done\n", stdout);
}

// What the report written after the run needs of this stage.
void note_run(const Rad2& r) {
    // The title loses its trailing newline or carriage returns, and each unknown loses its sign
    // ("+V1" becomes "V1").
    RunNotes& n = run_notes();
    n.rad2_done = true;
    n.system_mode = r.system_mode;
    n.data_file_mode = r.data_file_mode;
    n.numeric = r.numeric;
    n.error_analysis = r.ctx.error_analysis ? 1 : 0;
    n.threshold = r.threshold;
    n.input_name = r.input_name;
    n.base_name = r.base_name;
    n.det_name = r.det_name;
    n.request_name = r.request_name;
    n.title = r.title;
    while (!n.title.empty() && (n.title.back() == '\n' || n.title.back() == '\r'))
        n.title.pop_back();
    n.matrix = r.Y;
    n.sources = r.I;
    n.unknowns.clear();
    for (const auto& v : r.V) n.unknowns.push_back(v.empty() ? v : v.substr(1));
    n.node_names = r.node_names;
    n.values = r.values;
    if (r.result[0]) n.determinant = *r.result[0];
}

}  // namespace

void run_analysis(Rad2& r) {
    inform(r);
    getdata(r);
    // The matrix file is removed once loaded, except in System Mode and Data File Mode.
    if (!r.system_mode && !r.data_file_mode) std::remove(r.input_copy.c_str());
    // The picture is written only outside error analysis, which likewise never closes the
    // determinant file below.
    if (!r.ctx.error_analysis) print_matrix(r);
    if (r.request_pending()) write_request_head(r);
    // Determinants stored in the data file fill their slots before any expansion, and the input is
    // closed before the data file is appended to.
    if (r.data_file_mode) {
        read_determinants(r);
        r.input.reset();
        data_file_append(r);
    }
    // Error analysis forms only the denominator; otherwise a declined solve dialogue still forms
    // it for a filter request.
    if (r.ctx.error_analysis) {
        form_denominator(r);
    } else if (yes_no("\nSolve for a variable or expression", help::equations, rad2_tag,
                      "run_analysis")) {
        solve_dialogue(r);
    } else if (r.filter_request) {
        form_denominator(r);
    }
    if (!r.ctx.error_analysis && r.det) close_file(r.det, r.det_name);
    if (r.request_pending()) close_request(r);
    if (r.numeric && r.request_pending() && !handoff_append_values(r.handoff_name, r.values))
        cannot_open(r.handoff_name, rad2_tag, "open_file");
    close_data_file(r);
    // Every file is whole: only now do they replace those of an earlier run.
    if (!r.det.commit()) cannot_open(r.det_name, rad2_tag, "open_file");
    if (!r.data.commit()) cannot_open(r.data_name, rad2_tag, "open_file");
    r.request.hand_on();
    if (run_notes().wanted) note_run(r);
}

}  // namespace tarvel::rad2

namespace tarvel {

int rad2_main(int argc, char** argv) {
    abort_reset();
    abort_install(true);
    rad2::Rad2 r;
    int next = 1;
    // A flag counts only with an argument after it: "-s h" sets System Mode with hand-off name
    // "h", while a lone "-s" is itself taken as the hand-off name.
    if (argc > 2 && std::strcmp(argv[1], "-s") == 0) {
        r.system_mode = true;
        next = 2;
    } else if (argc > 2 && std::strcmp(argv[1], "-d") == 0) {
        r.data_file_mode = true;
        next = 2;
    }
    if (next < argc) r.handoff_name = argv[next];
    // The hand-off file is registered so that an aborted run removes it.
    abort_register(rad2::AbortSlot::handoff, r.handoff_name);
    const int status = guard_stage(Stage::rad2, [&] { rad2::run_analysis(r); });
    // The run is over: nothing of it may be removed any more.
    abort_reset();
    return status;
}

}  // namespace tarvel
