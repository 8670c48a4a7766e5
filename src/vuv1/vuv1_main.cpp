// VUV1's entry: the file dialogue, the files, and the run of the stage.
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "common/console.h"
#include "common/fatal.h"
#include "common/file.h"
#include "common/handoff.h"
#include "common/output_file.h"
#include "common/platform.h"
#include "common/run_notes.h"
#include "common/stage_guard.h"
#include "common/stages.h"
#include "vuv1/deck.h"
#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

namespace {

// The file VUV1's abort path removes besides the matrix file's temporary.
enum class AbortSlot { handoff = 0 };

struct Files {
    std::string netlist;
    std::string matrix;
};

Files files(const std::string& handoff) {
    Files f;
    f.netlist = input_file_prompt("\n\nINPUT FILE NAME [.cir] : ", ".cir", true, "VUV1", "files");
    f.matrix = strip_extension(f.netlist) + ".mtx";
    if (!handoff_write_matrix_name(handoff, f.matrix)) cannot_open(handoff, "VUV1", "files");
    return f;
}

Limits machine_limits(const std::string& matrix) {
    Limits limits;
    const size_t slash = matrix.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : matrix.substr(0, slash + 1);
    struct statvfs fs;
    if (statvfs(dir.c_str(), &fs) == 0)
        limits.disk_free = static_cast<std::uintmax_t>(fs.f_bavail) * fs.f_frsize;
    limits.memory = run_memory_budget();
    return limits;
}

// Reads the whole netlist (both passes read it) and opens the matrix file.
OutputFile setup(const Files& f, std::string& netlist_text) {
    const std::string netlist_fail = "\n\nCan not open file: " + f.netlist + " (VUV1 : setup) \n";
    {
        File in = open_stream(f.netlist, "rb");
        if (!in) fail(netlist_fail);
        char buf[8192];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0) netlist_text.append(buf, n);
        if (std::ferror(in.get()) != 0) fail(netlist_fail);
    }
    note_run_input(f.netlist);

    // A netlist named like its matrix file would be overwritten by it.
    if (same_file(f.netlist, f.matrix)) cannot_open(f.matrix, "VUV1", "setup");
    OutputFile out;
    if (!out.open(f.matrix, "w")) cannot_open(f.matrix, "VUV1", "setup");
    return out;
}

void run_stage(const std::string& handoff) {
    const Files f = files(handoff);
    std::string text;
    OutputFile out = setup(f, text);
    if (run_notes().wanted) {
        run_notes().netlist_name = f.netlist;
        run_notes().netlist_text = text;
    }

    const size_t slash = f.netlist.rfind('/');
    // The files the netlist includes are the run's inputs as well: no output may replace one.
    const auto read_input = [](const std::string& path, std::string& included) {
        if (!read_include_file(path, included)) return false;
        note_run_input(path);
        return true;
    };
    const Deck deck = read_deck(
        text,
        slash == std::string::npos ? std::string() : f.netlist.substr(0, slash == 0 ? 1 : slash),
        read_input);
    // The matrix file may not replace a file the netlist includes either
    // (rc.cir including rc.mtx): the next stage would then remove it.
    if (!run_input_named(f.matrix).empty())
        fail("\n\nThe matrix file " + f.matrix +
             " would replace a file the netlist includes: rename that file. (VUV1 : setup)\n");
    Vuv1 run;
    run.console = stdout;
    run.limits = machine_limits(f.matrix);

    // The matrix file goes out as it is made: a large one is never held whole.
    const std::string write_fail = "\n\nCan not write file: " + f.matrix + " (VUV1 : senddata)\n";
    const Sink put = [&](std::string_view s) {
        if (std::fwrite(s.data(), 1, s.size(), out.get()) != s.size()) fail(write_fail);
    };
    try {
        netlist_to_matrix(deck.text, run, put);
    } catch (const Fatal& e) {
        // A refused element is shown with the line it came from.
        throw Fatal(e.message + refused_line(deck, run.pos, e.message));
    }
    put(node_name_section(deck.names));
    if (std::fflush(out.get()) != 0) fail(write_fail);

    // results: the indicator completes the hand-off file.
    if (!handoff_append_indicator(handoff, run.nonideal_flag ? 1 : 0))
        cannot_open(handoff, "VUV1", "results");
    if (!out.commit()) fail(write_fail);
    std::fflush(stdout);
}

}  // namespace

}  // namespace tarvel::vuv1

namespace tarvel {

int vuv1_main(int argc, char** argv) {
    abort_reset();
    abort_install(false);
    const std::string handoff = argc >= 2 ? argv[1] : "";
    abort_register(vuv1::AbortSlot::handoff, handoff);
    return guard_stage(Stage::vuv1, [&] { vuv1::run_stage(handoff); });
}

}  // namespace tarvel
