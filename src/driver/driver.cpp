#include "driver/driver.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "common/handoff.h"
#include "common/output_file.h"
#include "common/platform.h"
#include "common/run_notes.h"
#include "common/stages.h"
#include "common/version.h"
#include "html/page.h"

namespace tarvel {

FirstStage choose_first_stage(int argc, const char* const* argv) {
    if (argc != 2) return FirstStage::normal;
    std::string_view arg = argv[1];
    if (arg == "-s" || arg == "-S") return FirstStage::system_mode;
    if (arg == "-d" || arg == "-D") return FirstStage::data_file_mode;
    return FirstStage::normal;
}

Options take_options(int argc, const char* const* argv) {
    Options o;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i == 0 || arg.substr(0, 2) != "--") {
            o.rest.push_back(argv[i]);
            continue;
        }
        if (arg == "--html") o.html = true;
        else if (arg == "--help") o.help = true;
        else if (arg == "--version") o.version = true;
        else if (o.unknown.empty()) o.unknown = arg;
    }
    if (o.rest.empty()) o.rest.push_back("tarvel");
    return o;
}

const char* const usage_line = "usage: tarvel [-s | -d] [--html] [--help] [--version]\n";

std::string help_text() {
    std::string t = usage_line;
    t += "\n"
         "Tarvel analyses linear circuits symbolically: from a netlist it builds the nodal\n"
         "matrix, expands determinants by Cramer's rule and reports network functions by\n"
         "powers of s, their second-order filter parameters and the errors caused by the\n"
         "finite gain-bandwidth of op amps. The run asks its questions on the console.\n"
         "\n"
         "Modes:\n"
         "  (none)     normal run: starts from a netlist (.cir)\n"
         "  -s, -S     System Mode: starts from a matrix file (.mtx)\n"
         "  -d, -D     Data File Mode: starts from a data file (.dat) of an earlier run\n"
         "\n"
         "Options:\n"
         "  --html     after the run, also write NAME.html beside the determinant file:\n"
         "             the formulas, poles and zeros, Bode plots and filter or error\n"
         "             results in one page to open in a web browser\n"
         "  --help     show this text\n"
         "  --version  show the version\n"
         "\n"
         "Files: .cir netlist, .mtx matrix, .det determinant report, .dat data file,\n"
         ".fun filter report, .err error report, .html page (with --html).\n"
         "\n"
         "Answer ? at any prompt for the help text (the file helpfile beside the\n"
         "program); the README of the source tree describes the netlist and the run.\n";
    return t;
}

// A double-line box in UTF-8, 79 columns wide.
std::string banner_text() {
    std::string bar;
    for (int i = 0; i < 76; ++i) bar += "\u2550";
    char text[128];
    std::snprintf(text, sizeof text, "%-73s", "Tarvel - Circuit Analyzer and Approximator");
    std::string out;
    out += " \u2554" + bar + "\u2557\n";
    out += " \u2551   " + std::string(text) + "\u2551\n";
    out += " \u255a" + bar + "\u255d\n";
    return out;
}

namespace {

int call_stage(StageEntry entry, std::initializer_list<std::string> args) {
    std::vector<std::string> storage(args);
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return entry(static_cast<int>(storage.size()), argv.data());
}

}  // namespace

namespace {

// The page of a run that ended normally. A run that asked for nothing to be
// solved still has its circuit to show; a run stopped before RAD2 finished
// has no page.
int write_report(const Options& options) {
    const RunNotes& notes = run_notes();
    if (!options.html || !notes.rad2_done) return 0;
    const std::string name = html::page_name(notes);
    if (html::write_page(notes, name)) return 0;
    std::printf("\n\nCan not open file: %s (driver : html)\n", name.c_str());
    std::fflush(stdout);
    return 1;
}

// The run's last line: the files it wrote and left (the matrix file of a
// normal run is gone again), so that none has to be looked for.
void print_files_written() {
    std::string line;
    for (const std::string& name : committed_outputs())
        if (file_exists(name)) line += (line.empty() ? "" : ", ") + name;
    if (line.empty()) return;
    std::printf("\nFiles written: %s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int run_driver(int argc, char** argv) {
    const Options options = take_options(argc, argv);
    if (!options.unknown.empty()) {
        std::fprintf(stderr, "tarvel: unknown option %s\n%s", options.unknown.c_str(), usage_line);
        return 1;
    }
    if (options.help) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tarvel %s\n", program_version);
        return 0;
    }
    run_notes().wanted = options.html;
    const int rest_count = static_cast<int>(options.rest.size());
    const std::string handoff = temp_name("tv");
    clear_screen();
    std::fputs(banner_text().c_str(), stdout);
    std::fflush(stdout);

    int status = 0;
    switch (choose_first_stage(rest_count, options.rest.data())) {
        case FirstStage::system_mode:
            status = call_stage(rad2_main, {"rad2", "-s", handoff});
            break;
        case FirstStage::data_file_mode:
            status = call_stage(rad2_main, {"rad2", "-d", handoff});
            break;
        case FirstStage::normal:
            status = call_stage(vuv1_main, {"vuv1", handoff});
            if (status == 0 && file_exists(handoff))
                status = call_stage(rad2_main, {"rad2", handoff});
            break;
    }
    if (status == 0) status = follow_on(handoff, zuz3_main, dod4_main);
    // A request no follow-on stage took is no result.
    discard_handed_on();
    // A stage that took its abort path ends the run: no page of its results.
    if (status == 0) status = write_report(options);
    print_files_written();
    return status;
}

int follow_on(const std::string& handoff, StageEntry zuz3, StageEntry dod4) {
    // No hand-off file: the user asked RAD2 for no follow-on analysis.
    auto words = handoff_read_words(handoff);
    if (!words) return 0;
    if (words->first == "1") return call_stage(zuz3, {"zuz3", handoff});
    if (words->first == "2") return call_stage(dod4, {"dod4", handoff});
    std::fputs("\nInvalid entry in temporary file. (driver : tarvel)\n", stdout);
    std::fflush(stdout);
    // unlink, not remove: a directory named by the word is no file to delete.
    ::unlink(handoff.c_str());
    if (!words->second.empty()) ::unlink(words->second.c_str());
    return 0;
}

}  // namespace tarvel
