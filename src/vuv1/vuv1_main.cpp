// VUV1's entry: the file dialogue, the files, and the run of the stage.
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

#include "common/console.h"
#include "common/fatal.h"
#include "common/handoff.h"
#include "common/run_notes.h"
#include "common/stage_guard.h"
#include "common/stages.h"
#include "vuv1/deck.h"
#include "vuv1/vuv1.h"

namespace tarvel {

namespace {

constexpr int slot_handoff = 0;
constexpr int slot_matrix = 1;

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

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Reads the whole netlist (both passes read it) and opens the matrix file.
FILE* setup(const Files& f, std::string& netlist_text) {
    FILE* in = std::fopen(f.netlist.c_str(), "rb");
    const std::string netlist_fail = "\n\nCan not open file: " + f.netlist + " (VUV1 : setup) \n";
    if (!in) fail(netlist_fail);
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) netlist_text.append(buf, n);
    const bool bad = std::ferror(in) != 0;
    std::fclose(in);
    if (bad) fail(netlist_fail);

    // A netlist named like its matrix file would be overwritten by it.
    if (same_file(f.netlist, f.matrix)) cannot_open(f.matrix, "VUV1", "setup");
    FILE* out = std::fopen(f.matrix.c_str(), "w");
    if (!out) cannot_open(f.matrix, "VUV1", "setup");
    abort_register(slot_matrix, f.matrix);
    return out;
}

void run_stage(const std::string& handoff) {
    const Files f = files(handoff);
    std::string text;
    FILE* out = setup(f, text);
    if (run_notes().wanted) {
        run_notes().netlist_name = f.netlist;
        run_notes().netlist_text = text;
    }

    const size_t slash = f.netlist.rfind('/');
    const vuv1::Deck deck =
        vuv1::read_deck(text, slash == std::string::npos ? std::string() : f.netlist.substr(0, slash));
    vuv1::Vuv1 run;
    run.console = stdout;
    std::string matrix;
    try {
        matrix = vuv1::netlist_to_matrix(deck.text, run) + vuv1::node_name_section(deck.names);
    } catch (const Fatal& f) {
        throw Fatal(f.message + vuv1::refused_line(deck, run.pos, run.symbol, f.message));
    }

    const bool written = std::fwrite(matrix.data(), 1, matrix.size(), out) == matrix.size() &&
                         std::fflush(out) == 0;
    if (!written) fail("\n\nCan not write file: " + f.matrix + " (VUV1 : senddata)\n");

    // results: the indicator completes the hand-off file.
    if (!handoff_append_indicator(handoff, run.nonideal_flag ? 1 : 0))
        cannot_open(handoff, "VUV1", "results");
    if (std::fclose(out) != 0) fail("\n\nCan not write file: " + f.matrix + " (VUV1 : senddata)\n");
    std::fflush(stdout);
}

}  // namespace

int vuv1_main(int argc, char** argv) {
    abort_reset();
    abort_install(false);
    const std::string handoff = argc >= 2 ? argv[1] : "";
    abort_register(slot_handoff, handoff);
    return guard_stage(Stage::vuv1, [&] { run_stage(handoff); });
}

}  // namespace tarvel
