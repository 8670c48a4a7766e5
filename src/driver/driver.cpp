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

int run_driver(int argc, char** argv) {
    const std::string handoff = temp_name("tv");
    clear_screen();
    std::fputs(banner_text().c_str(), stdout);
    std::fflush(stdout);

    switch (choose_first_stage(argc, argv)) {
        case FirstStage::system_mode:
            call_stage(rad2_main, {"rad2", "-s", handoff});
            break;
        case FirstStage::data_file_mode:
            call_stage(rad2_main, {"rad2", "-d", handoff});
            break;
        case FirstStage::normal:
            call_stage(vuv1_main, {"vuv1", handoff});
            if (file_exists(handoff)) call_stage(rad2_main, {"rad2", handoff});
            break;
    }

    follow_on(handoff, zuz3_main, dod4_main);
    return 0;
}

void follow_on(const std::string& handoff, StageEntry zuz3, StageEntry dod4) {
    // No hand-off file: the user asked RAD2 for no follow-on analysis.
    auto words = handoff_read_words(handoff);
    if (!words) return;
    if (words->first == "1") {
        call_stage(zuz3, {"zuz3", handoff});
    } else if (words->first == "2") {
        call_stage(dod4, {"dod4", handoff});
    } else {
        std::fputs("\nInvalid entry in temporary file. (driver : tarvel)\n", stdout);
        std::fflush(stdout);
        // unlink, not remove: a directory named by the word is no file to delete.
        ::unlink(handoff.c_str());
        if (!words->second.empty()) ::unlink(words->second.c_str());
    }
}

}  // namespace tarvel
