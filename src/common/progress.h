// Progress of a long step on the terminal. A step is the work behind a
// "Processing: ..." line that waits for its "Done". From about a second into
// the step, report_progress shows " 37 %" after that line, rewritten in
// place, and the end of the step wipes it so that "Done" follows as before.
// Nothing is shown when standard output is no terminal: a scripted run's
// transcript stays as it is.
//
// Any code may call report_progress (the expansion, the writers); outside a
// step it does nothing. A step inside another starts on a line of its own.
#pragma once

namespace tarvel {

class ProgressStep {
public:
    ProgressStep();
    ~ProgressStep() { finish(); }
    // Ends the step before its "Done" is printed; the destructor does it otherwise.
    void finish();
    ProgressStep(const ProgressStep&) = delete;
    ProgressStep& operator=(const ProgressStep&) = delete;

private:
    bool open_ = true;
};

// The share of the current piece of work done, 0 to 1. Cheap: a caller may
// report every few thousand terms.
void report_progress(double fraction);

// A progress line could be shown now (a step is open on a terminal): work
// that costs something to estimate its share is skipped otherwise.
bool progress_shown();

// How long a step runs before its progress shows, and how often it is
// rewritten (1 s and 0.25 s); tests set 0 to see every report at once.
void set_progress_timing(double first_show_seconds, double update_seconds);

}  // namespace tarvel
