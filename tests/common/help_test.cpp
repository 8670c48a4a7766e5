// "?" at a prompt: the help section for that question, "??" the whole text,
// paged on a terminal where Enter and the space bar turn the page. Help
// never changes what a run answers or writes.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/help.h"
#include "support/run_tarvel.h"

namespace {

using tarvel_test::TempDir;

// A section runs from the line that begins with the heading up to the next heading line, which is
// uppercase at the margin. The heading must match whole leading words, so "FILTER" finds "FILTER
// FUNCTIONS" but "FILE" matches no heading; with no match, or an empty heading, the whole text
// comes back.
TEST(HelpSection, FromItsHeadingToTheNext) {
    const std::string text =
        "TITLE LINE                 HELP\n"
        "Intro text.\n"
        "\n"
        "FILES\n"
        "  .det  the report\n"
        "\n"
        "FILTER FUNCTIONS\n"
        "  y: a .fun file\n"
        "THE NETLIST (.cir)\n"
        "  R1 1 2 1k\n"
        "Lowercase at the margin is no heading.\n"
        "LAST\n"
        "  to the end";
    struct Case {
        std::string heading, expected;
    } cases[] = {
        {"FILES", "FILES\n  .det  the report\n\n"},
        // Whole words of a heading: "FILE" is no heading here.
        {"FILTER FUNCTIONS", "FILTER FUNCTIONS\n  y: a .fun file\n"},
        {"FILTER", "FILTER FUNCTIONS\n  y: a .fun file\n"},
        {"FILE", text},
        {"THE NETLIST",
         "THE NETLIST (.cir)\n  R1 1 2 1k\nLowercase at the margin is no heading.\n"},
        {"LAST", "LAST\n  to the end"},
        {"NO SUCH HEADING", text},
        {"", text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarvel::help_section(text, c.heading), c.expected) << c.heading;
}

// The helpfile's headings, as a reader sees them.
const std::vector<std::string> headings = {
    "THE NETLIST (.cir)",
    "DEVICES (",
    "SPICE DECKS",
    "INPUT FILE NAME",
    "OUTPUT FILE NAMES",
    "SORTING BY A VARIABLE",
    "NUMERICAL EVALUATION",
    "THRESHOLD",
    "FILTER FUNCTIONS",
    "EQUATIONS",
    "FILES",
    "COMMAND LINE",
    "AT ANY PROMPT",
};

// One question of a scripted run and the help that "?" must show there.
struct Prompt {
    std::string marker;   // the question as shown
    std::string answer;   // the real answer, given after "?"
    std::string section;  // the heading whose text "?" must show there
};

// The text shown between the first and the second showing of `marker`.
std::string shown_after(const std::string& output, const std::string& marker) {
    const size_t first = output.find(marker);
    // A marker never shown yields an empty string.
    if (first == std::string::npos) return {};
    const size_t begin = first + marker.size();
    const size_t second = output.find(marker, begin);
    // A marker shown only once yields everything after it.
    return output.substr(begin, second == std::string::npos ? std::string::npos : second - begin);
}

// Runs the program twice in separate directories, once with the plain answers and once with "?"
// before each. Status and written files must match, so help changes nothing. After each question,
// the text up to its second showing must contain its own heading on a line of its own and no other
// heading at a line start.
void check_every_prompt(const std::string& name, const std::string& netlist,
                        const std::vector<Prompt>& prompts) {
    std::string plain, asking;
    for (const Prompt& p : prompts) {
        plain += p.answer + "\n";
        asking += "?\n" + p.answer + "\n";
    }
    TempDir a, b;
    a.write(name + ".cir", netlist);
    b.write(name + ".cir", netlist);
    const auto without = tarvel_test::run_tarvel(a, {}, plain);
    // The asking run shows each question twice: once before help, once for the real answer.
    const auto with = tarvel_test::run_tarvel(b, {}, asking);
    EXPECT_EQ(with.status, without.status) << with.output;
    EXPECT_EQ(with.files, without.files);
    for (const Prompt& p : prompts) {
        const std::string help = shown_after(with.output, p.marker);
        EXPECT_NE(help.find("\n" + p.section + "\n"), std::string::npos) << p.marker << " showed:\n"
                                                                         << help;
        for (const std::string& h : headings) {
            // The expected heading is allowed; any other heading at a line start means the wrong
            // section was shown.
            if (h == p.section) continue;
            EXPECT_EQ(help.find("\n" + h), std::string::npos) << p.marker << " showed " << h;
        }
        EXPECT_NE(help.find("?? at a prompt shows the whole help text."), std::string::npos);
    }
}

TEST(HelpAtPrompts, EachQuestionShowsItsOwnSectionAndTheRunIsUnchanged) {
    check_every_prompt(
        "rc", "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2\nC1 2 0 1N\n.END\n",
        {
            {"INPUT FILE NAME [.cir] : ", "rc", "INPUT FILE NAME"},
            {"OUTPUT FILENAME [rc.det] : ", "", "OUTPUT FILE NAMES"},
            {"sorted according to orders of some variable? (y/n) : ", "y", "SORTING BY A VARIABLE"},
            {"Enter variable to sort by : ", "g", "SORTING BY A VARIABLE"},
            {"Numerical evaluation of the results? (y/n) : ", "y", "NUMERICAL EVALUATION"},
            {"falls below a threshold? (y/n) : ", "y", "THRESHOLD"},
            {"Enter the threshold factor (between 0 and 1) : ", "0.001", "THRESHOLD"},
            {"Check and solve for second order filter functions? (y/n) : ", "y",
             "FILTER FUNCTIONS"},
            {"FILTER FUNCTION FILE NAME [rc.fun] : ", "", "OUTPUT FILE NAMES"},
            {"What is the numerical value of R1 ? ", "1k", "NUMERICAL EVALUATION"},
            {"Solve for a variable or expression? (y/n) : ", "y", "EQUATIONS"},
            {"\nEquation: ", "V2/V1", "EQUATIONS"},
            {"Solve for another variable or expression? (y/n) : ", "n", "EQUATIONS"},
        });
    // The error stage asks for the op amp's GBP.
    check_every_prompt(
        "amp", "NON-INVERTING AMPLIFIER\nVIN 1 0 AC 1\nXNOA1 1 2 3\nR1 2 0 1K\nR2 3 2 4K\n.END\n",
        {
            {"INPUT FILE NAME [.cir] : ", "amp", "INPUT FILE NAME"},
            {"Numerical evaluation of the results? (y/n) : ", "y", "NUMERICAL EVALUATION"},
            {"falls below a threshold? (y/n) : ", "n", "THRESHOLD"},
            {"ERROR ANALYSIS FILE NAME [amp.err] : ", "", "OUTPUT FILE NAMES"},
            {"What is the GBP (in Hz) of XNOA1 ? ", "1meg", "NUMERICAL EVALUATION"},
        });
}

TEST(HelpAtPrompts, DoubleQuestionMarkShowsTheWholeText) {
    TempDir dir;
    const auto r = tarvel_test::run_tarvel(dir, {}, "??\n");
    for (const std::string& h : headings)
        EXPECT_NE(r.output.find("\n" + h), std::string::npos) << h;
    // A pipe gets the text whole, without a pager's prompt.
    EXPECT_EQ(r.output.find("-- More --"), std::string::npos);
}

// The program on a terminal: what it prints arrives through `master`.
struct TerminalRun {
    // Child process id, or -1 when no child was started.
    pid_t pid = -1;
    // The master side of the pseudo-terminal: reads get the child's output, writes become its
    // keystrokes.
    int master = -1;
    // Everything read from the child so far, in order.
    std::string seen;

    explicit TerminalRun(const TempDir& dir) {
        // The child gets the pseudo-terminal as its terminal, changes into the temporary directory
        // and runs the program. On any failure it exits with 127, so it never returns into the
        // test.
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (chdir(dir.path.c_str()) != 0) _exit(127);
            execl(TARVEL_EXE, TARVEL_EXE, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Kills and reaps the child, so no process outlives the test, then closes the master.
    ~TerminalRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
    // Reads until one of `texts` has arrived after position `from`, or 10 s passed.
    bool wait_for_any(const std::vector<std::string>& texts, size_t from) {
        // Only text after `from` counts, so output that came before the last keystroke cannot
        // satisfy a wait.
        const auto arrived = [&] {
            for (const auto& t : texts)
                if (seen.find(t, from) != std::string::npos) return true;
            return false;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!arrived()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{master, POLLIN, 0};
            // A 100 ms poll keeps the deadline checked even when nothing arrives.
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            // End of file or a read error means the child's side is gone, so the wait fails.
            if (n <= 0) return false;
            seen.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    bool wait_for(const std::string& text, size_t from) { return wait_for_any({text}, from); }
    void type(const std::string& keys) {
        // Keys reach the child as if typed on its terminal.
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
};

TEST(HelpPager, SpaceBarAndEnterTurnThePageAndQEndsIt) {
    TempDir dir;
    TerminalRun run(dir);
    ASSERT_GT(run.pid, 0);
    const std::string prompt = "INPUT FILE NAME [.cir] : ";
    ASSERT_TRUE(run.wait_for(prompt, 0)) << run.seen;

    // The whole text: a page, then the space bar and Enter by turns.
    size_t from = run.seen.size();
    run.type("??\n");
    ASSERT_TRUE(run.wait_for("-- More --", from)) << run.seen;
    EXPECT_EQ(run.seen.find("AT ANY PROMPT", from), std::string::npos);
    // Pages are turned with the space bar and Enter by turns, at most 40 times, until the question
    // is shown again.
    for (int page = 0; page < 40; ++page) {
        const size_t here = run.seen.size();
        run.type(page % 2 == 0 ? " " : "\n");
        ASSERT_TRUE(run.wait_for_any({"-- More --", prompt}, here)) << run.seen;
        // The question reappears only after the pager has shown its last page.
        if (run.seen.find(prompt, here) != std::string::npos) break;
    }
    EXPECT_NE(run.seen.find("AT ANY PROMPT", from), std::string::npos);
    EXPECT_NE(run.seen.find(prompt, from), std::string::npos);

    // q ends the text at once and the question is asked again.
    from = run.seen.size();
    run.type("??\n");
    ASSERT_TRUE(run.wait_for("-- More --", from)) << run.seen;
    const size_t here = run.seen.size();
    // "q" is sent alone, with no newline: the pager acts on the single key.
    run.type("q");
    ASSERT_TRUE(run.wait_for(prompt, here)) << run.seen;
    // After "q" the rest of the text, down to the last heading, is never printed.
    EXPECT_EQ(run.seen.find("AT ANY PROMPT", from), std::string::npos);
}

}  // namespace
