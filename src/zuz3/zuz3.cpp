// ZUZ3's files: the reading of the hand-off and request files.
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
#include "report/request_file.h"

namespace tarvel::zuz3 {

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
        std::fprintf(z.report.get(),
                     "RESULTS APPROXIMATED USING A THRESHOLD MAGNITUDE OF: %-2.2f\n\n",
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
    Labelled f;
    // A block cut short keeps what it has.
    RequestRecord record = read_request_record(in, true, [&](std::string& term) {
        const size_t power = s_power(term);
        strip_char(term, 's');
        switch (power) {
            case 0: f.c0 += term; break;
            case 1: f.c1 += term; break;
            case 2: f.c2 += term; break;
            default: f.high_order = true; break;
        }
        return !f.high_order;  // the rest of a high-order function is passed over
    });
    f.name = std::move(record.label);
    f.at_end = record.at_end;
    return f;
}

}  // namespace tarvel::zuz3
