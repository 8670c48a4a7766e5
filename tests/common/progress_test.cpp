// The progress line of a long step: shown only on a terminal, in shares of
// the whole work, and wiped before the step's "Done".
#include "common/progress.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "algebra/algebra.h"
#include "engine/determinant.h"
#include "report/request_file.h"

namespace {

// What `work` writes to standard output while it is `out` (a terminal or a
// pipe); the timing is set so that every report shows.
std::string stdout_of(bool terminal, const std::function<void()>& work) {
    int reader = -1, writer = -1;
    if (terminal) {
        EXPECT_EQ(openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
    } else {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        reader = ends[0];
        writer = ends[1];
    }
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(writer, STDOUT_FILENO);
    tarvel::set_progress_timing(0, 0);
    work();
    std::fflush(stdout);
    tarvel::set_progress_timing(1.0, 0.25);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(writer);
    std::string text;
    char buf[4096];
    pollfd p{reader, POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
        const ssize_t n = read(reader, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(reader);
    return text;
}

std::vector<int> percents(const std::string& text) {
    std::vector<int> shown;
    const std::regex pattern(" (\\d+) %");
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        shown.push_back(std::stoi((*it)[1]));
    return shown;
}

TEST(Progress, ShownOnATerminalAndWipedAtTheEnd) {
    const std::string shown = stdout_of(true, [] {
        tarvel::ProgressStep step;
        tarvel::report_progress(0.37);
        tarvel::report_progress(1.0);
    });
    // " 37 %", then back over its five characters for " 100 %", then the
    // six characters blanked out and the cursor back where the line ended.
    EXPECT_EQ(shown, " 37 %\b\b\b\b\b 100 %\b\b\b\b\b\b      \b\b\b\b\b\b");
}

TEST(Progress, NothingOnAPipeOrOutsideAStep) {
    EXPECT_EQ(stdout_of(false,
                        [] {
                            tarvel::ProgressStep step;
                            tarvel::report_progress(0.5);
                        }),
              "");
    EXPECT_EQ(stdout_of(true, [] { tarvel::report_progress(0.5); }), "");
}

// A dense 4 x 4 matrix of distinct symbols: step j forms C(4, j+1) minors of
// (j+1)! products each, so the steps weigh 4, 12, 24 and 24 of 64 products,
// and within a step every minor weighs the same. The shares after each minor:
// 1/64 .. 4/64, then 4 + 2, 4 + 4, .. 16, then 16 + 6, .. 40, then 64.
TEST(Progress, ExpansionReportsSharesOfItsProducts) {
    tarvel::SymMatrix y(4, std::vector<std::string>(4));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) y[r][c] = std::string("+G") + char('A' + 4 * r + c);
    std::string det;
    const std::string shown = stdout_of(true, [&] {
        tarvel::ProgressStep step;
        det = tarvel::fast_determinant(y, false);
    });
    EXPECT_EQ(tarvel::count_terms(det), 24u);
    const std::vector<int> want = {1, 3, 4, 6, 9, 12, 15, 18, 21, 25, 34, 43, 53, 62, 100};
    EXPECT_EQ(percents(shown), want);
}

// A request record of 2^17 terms reports progress every 2^16 terms read, as
// the share of the file behind it: halfway and at the end of the record.
TEST(Progress, RequestRecordReportsItsShareOfTheFile) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("Denominator:\n131072\n", f);
    for (int i = 0; i < 131072; ++i) std::fputs("+G1\n", f);  // 4 bytes a term
    std::rewind(f);
    tarvel::RequestRecord record;
    const std::string shown = stdout_of(true, [&] {
        tarvel::ProgressStep step;
        record = tarvel::read_request_record(f, true);
    });
    std::fclose(f);
    EXPECT_EQ(record.terms.size(), 131072u);
    // 20 bytes of head, then 65536 or 131072 terms of 4 bytes (the reader
    // stops before the newline after the last term), in 524308 bytes.
    const std::vector<int> want = {static_cast<int>(100.0 * (20 + 4 * 65536 - 1) / 524308),
                                   static_cast<int>(100.0 * (20 + 4 * 131072 - 1) / 524308)};
    EXPECT_EQ(percents(shown), want);
}

}  // namespace
