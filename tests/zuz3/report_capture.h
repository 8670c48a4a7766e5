// Helpers for ZUZ3's tests: a report stream in memory, a request read from
// text, and scripted console answers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/console_feed.h"
#include "zuz3/zuz3.h"

namespace zuz3_test {

// A memory stream that collects what the code under test writes.
struct Capture {
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* f = nullptr;
    Capture() { f = open_memstream(&buf, &len); }
    ~Capture() {
        if (f) std::fclose(f);
        std::free(buf);
    }
    std::string text() {
        std::fflush(f);
        return std::string(buf, len);
    }
    tarvel::Typeset typeset(tarvel::Stage stage = tarvel::Stage::zuz3) const {
        return tarvel::Typeset{f, tarvel::report_algebra(stage), stage == tarvel::Stage::dod4};
    }
};

using Answers = tarvel_test::ConsoleAnswers;

// Runs the analysis of a whole request text (head included) and returns the
// report. `values` stands for the value list of the hand-off file, with the
// names as they are stored after reading (every s removed).
inline std::string filter_report(std::string request, std::vector<tarvel::NamedValue> values = {},
                                 bool have_values = false) {
    tarvel::zuz3::Zuz3 z;
    std::FILE* in = fmemopen(request.data(), request.size(), "r");
    Capture out;
    z.request = tarvel::borrow_stream(in);
    z.report = tarvel::borrow_stream(out.f);
    z.have_values = have_values;
    z.value_table = std::move(values);
    tarvel::zuz3::read_head(z);
    tarvel::zuz3::analyse_sections(z);
    std::fclose(in);
    return out.text();
}

// A labelled record as RAD2 writes it.
inline std::string record(const std::string& label, const std::vector<std::string>& terms) {
    std::string r = label + ":\n" + std::to_string(terms.size()) + "\n";
    for (const auto& t : terms) r += t + "\n";
    return r;
}

inline std::string head(const std::string& title = "FILTER TEST",
                        const char* threshold = "0.000000") {
    return title + "\n\n" + threshold + "\n";
}

inline const std::string rule_line = "\n****************************************\n";

inline std::string no_form(const std::string& name) {
    return "\nThere exists no standard form second order filter function for : " + name + "\n";
}

}  // namespace zuz3_test
