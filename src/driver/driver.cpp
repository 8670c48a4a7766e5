#include "driver/driver.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "common/handoff.h"
#include "common/platform.h"
#include "common/stages.h"

namespace tarvel {

FirstStage choose_first_stage(int argc, const char* const* argv) {
    if (argc != 2) return FirstStage::normal;
    std::string_view arg = argv[1];
    if (arg == "-s" || arg == "-S") return FirstStage::system_mode;
    if (arg == "-d" || arg == "-D") return FirstStage::data_file_mode;
    return FirstStage::normal;
}

// The old console drew the box in code page 437; these are the same
// double-line characters in UTF-8, with the same geometry (79 columns).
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

int run_driver(int argc, char** argv) {
    const std::string handoff = temp_name("tv");
    clear_screen();
    std::fputs(banner_text().c_str(), stdout);
    std::fflush(stdout);

    int status = 0;
    switch (choose_first_stage(argc, argv)) {
        case FirstStage::system_mode:
            status = call_stage(rad2_main, {"rad2", "-s", handoff});
            break;
        case FirstStage::data_file_mode:
            status = call_stage(rad2_main, {"rad2", "-d", handoff});
            break;
        case FirstStage::normal:
            status = call_stage(vuv1_main, {"vuv1", handoff});
            if (status == 0 && file_exists(handoff)) status = call_stage(rad2_main, {"rad2", handoff});
            break;
    }
    if (status != 0) return status;
    return follow_on(handoff, zuz3_main, dod4_main);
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
