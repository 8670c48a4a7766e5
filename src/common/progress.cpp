#include "common/progress.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace tarvel {

namespace {

using Clock = std::chrono::steady_clock;

double first_show_seconds = 1.0;
double update_seconds = 0.25;

struct State {
    int depth = 0;
    bool terminal = false;
    Clock::time_point start, last;
    int shown = -1;         // percentage on the line, -1 for none
    std::size_t width = 0;  // characters it takes
};

State state;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Moves back over what was shown and blanks it out, leaving the cursor
// where the step's line ended.
void wipe() {
    if (state.width == 0) return;
    char buf[64];
    std::size_t n = 0;
    for (std::size_t i = 0; i < state.width; ++i) buf[n++] = '\b';
    for (std::size_t i = 0; i < state.width; ++i) buf[n++] = ' ';
    for (std::size_t i = 0; i < state.width; ++i) buf[n++] = '\b';
    std::fwrite(buf, 1, n, stdout);
    state.width = 0;
    state.shown = -1;
}

}  // namespace

// A step begins on a line of its own (its "Processing: ..." line), so an
// inner step starts afresh, and an outer one has nothing left to wipe after it.
ProgressStep::ProgressStep() {
    ++state.depth;
    state.terminal = isatty(STDOUT_FILENO) != 0;
    state.start = state.last = Clock::now();
    state.shown = -1;
    state.width = 0;
}

void ProgressStep::finish() {
    if (!open_) return;
    open_ = false;
    --state.depth;
    if (state.terminal && state.width > 0) {
        wipe();
        std::fflush(stdout);
    }
}

void report_progress(double fraction) {
    if (state.depth == 0 || !state.terminal) return;
    if (seconds_since(state.start) < first_show_seconds) return;
    const int percent = fraction <= 0 ? 0 : fraction >= 1 ? 100 : static_cast<int>(fraction * 100);
    if (percent == state.shown || (state.shown >= 0 && seconds_since(state.last) < update_seconds))
        return;
    char text[16];
    const int n = std::snprintf(text, sizeof text, " %d %%", percent);
    if (n <= 0) return;
    char buf[64];
    std::size_t k = 0;
    for (std::size_t i = 0; i < state.width; ++i) buf[k++] = '\b';
    std::memcpy(buf + k, text, static_cast<std::size_t>(n));
    k += static_cast<std::size_t>(n);
    // A shorter text than before leaves its tail blanked.
    for (std::size_t i = static_cast<std::size_t>(n); i < state.width; ++i) buf[k++] = ' ';
    for (std::size_t i = static_cast<std::size_t>(n); i < state.width; ++i) buf[k++] = '\b';
    std::fwrite(buf, 1, k, stdout);
    std::fflush(stdout);
    state.width = static_cast<std::size_t>(n);
    state.shown = percent;
    state.last = Clock::now();
}

void set_progress_timing(double first_show, double update) {
    first_show_seconds = first_show;
    update_seconds = update;
}

bool progress_shown() { return state.depth > 0 && state.terminal; }

}  // namespace tarvel
