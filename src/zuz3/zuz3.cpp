// ZUZ3's entry, its files and the reading of the hand-off and request files.
#include "zuz3/zuz3.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "common/handoff.h"
#include "common/platform.h"
#include "common/stage_guard.h"
#include "common/stages.h"
#include "report/request_file.h"

namespace tarvel {

namespace {

constexpr int slot_handoff = 0;

}  // namespace

void io(Zuz3& z) {
    auto b = handoff_read_b(z.handoff_name, false);
    if (!b) cannot_open(z.handoff_name, stage_name(Stage::zuz3), "io");
    z.request_name = b->request_name;
    if (auto nl = z.request_name.find('\n'); nl != std::string::npos) z.request_name.resize(nl);
    z.staged_request = take_handed_on(z.request_name);

    z.have_values = b->has_values;
    z.value_table.clear();
    for (auto& v : b->values) {
        // RAD2 keeps capacitor values under sC1; the coefficients ZUZ3
        // evaluates have every s removed, so the names must lose theirs too.
        strip_char(v.name, 's');
        z.value_table.push_back(std::move(v));
    }
}

void read_head(Zuz3& z) {
    RequestHead head = read_request_head(z.request.get());
    z.title = std::move(head.title);
    z.threshold = head.threshold;

    std::fprintf(z.report.get(), "\n%s\n", z.title.c_str());
    if (z.threshold > 0.0f)
        std::fprintf(z.report.get(), "RESULTS APPROXIMATED USING A THRESHOLD MAGNITUDE OF: %-2.2f\n\n",
                     static_cast<double>(z.threshold));
}

void inform(Zuz3& z) {
    io(z);
    z.request = open_stream(request_path(z.staged_request, z.request_name), "r");
    if (!z.request) cannot_open(z.request_name, stage_name(Stage::zuz3), "inform");
    z.report = open_stream(z.handoff_name, "w");
    if (!z.report) cannot_open(z.handoff_name, stage_name(Stage::zuz3), "inform");
    read_head(z);
}

Labelled read_labelled(std::FILE* in) {
    RequestRecord record = read_request_record(in, true);
    Labelled f;
    f.name = std::move(record.label);
    f.at_end = record.at_end;
    // A block cut short keeps what it has.
    for (std::string& term : record.terms) {
        size_t power = s_power(term);
        strip_char(term, 's');
        if (f.high_order) continue;  // the rest of a high-order function is dropped
        switch (power) {
            case 0: f.c0 += term; break;
            case 1: f.c1 += term; break;
            case 2: f.c2 += term; break;
            default: f.high_order = true; break;
        }
    }
    return f;
}

namespace {

void run_stage(Zuz3& z) {
    analyse_filters(z);
    z.request.reset();
    if (std::fclose(z.report.release()) != 0) cannot_open(z.handoff_name, stage_name(Stage::zuz3), "copy");
    copy(z.handoff_name, z.request_name, Stage::zuz3, "copy");
    std::remove(z.handoff_name.c_str());
    std::fputs("Done\n", stdout);
    std::fflush(stdout);
}

}  // namespace

int zuz3_main(int argc, char** argv) {
    std::fputs("\nProcessing: Filter Functions...", stdout);
    std::fflush(stdout);
    abort_reset();
    abort_install(true);

    Zuz3 z;
    if (argc >= 2) z.handoff_name = argv[1];
    abort_register(slot_handoff, z.handoff_name);

    int status = guard_stage(Stage::zuz3, [&] { run_stage(z); });
    abort_reset();
    return status;
}

}  // namespace tarvel
