#include "common/help.h"

#include <csignal>
#include <cstdio>

#include <termios.h>
#include <unistd.h>

#include "common/console.h"
#include "common/file.h"

namespace tarvel {

namespace {

bool is_heading(std::string_view line) {
    if (line.empty() || line[0] < 'A' || line[0] > 'Z') return false;
    // Only the part before the first '(' is checked, so "THE NETLIST (.cir)" counts as a heading;
    // with no '(' find gives npos and substr keeps the whole line.
    for (char c : line.substr(0, line.find('(')))
        if (c >= 'a' && c <= 'z') return false;
    return true;
}

bool begins_with_heading(std::string_view line, std::string_view heading) {
    // The heading must be followed by the end of the line or a space, so "EQUATIONS" matches
    // "EQUATIONS (solving)" but not "EQUATIONSX".
    return is_heading(line) && line.substr(0, heading.size()) == heading &&
           (line.size() == heading.size() || line[heading.size()] == ' ');
}

std::string program_dir() {
    char buf[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length; on
    // failure the empty directory makes the second lookup the current directory's "helpfile"
    // again.
    ssize_t len = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (len <= 0) return {};
    std::string path(buf, static_cast<size_t>(len));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool read_help_text(std::string& text) {
    File help = open_stream("helpfile", "r");
    if (!help) help = open_stream(program_dir() + "helpfile", "r");
    if (!help) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, help.get())) > 0) text.append(buf, n);
    return true;
}

enum class PageKey { next, quit };

// The key typed at "-- More --": Enter or the space bar turn the page, q or
// the end of input end the text, the interrupt character interrupts. The
// terminal gives one key at a time, unechoed, and is put back as it was
// before anything else happens (also before the interrupt's abort path).
PageKey read_page_key() {
    const int fd = fileno(console_input());
    termios saved{};
    // When console input is not a terminal, a whole line is read instead: end of input or a line
    // starting with q or Q quits, anything else turns the page.
    if (tcgetattr(fd, &saved) != 0) {
        std::string line;
        if (!read_console_line(line)) return PageKey::quit;
        return !line.empty() && (line[0] == 'q' || line[0] == 'Q') ? PageKey::quit : PageKey::next;
    }
    termios key = saved;
    // With ISIG off, the interrupt key arrives as a byte rather than a signal, so the terminal
    // settings can be restored before SIGINT is raised by hand below.
    key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    key.c_cc[VMIN] = 1;
    key.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &key);
    unsigned char c = 0;
    const ssize_t n = read(fd, &c, 1);
    // A key typed ahead (the newline after a "q") would answer the next prompt.
    tcsetattr(fd, TCSAFLUSH, &saved);
    if (n <= 0) return PageKey::quit;
    if (c == saved.c_cc[VINTR]) {
        std::raise(SIGINT);
        return PageKey::quit;
    }
    if (c == 'q' || c == 'Q' || c == saved.c_cc[VEOF]) return PageKey::quit;
    return PageKey::next;
}

}  // namespace

std::string help_section(std::string_view text, std::string_view heading) {
    if (heading.empty()) return std::string(text);
    // begin stays npos until the matching heading line is seen; the next heading after it ends the
    // section, and a matched section with no later heading runs to the end of the text.
    size_t begin = std::string_view::npos;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (begin == std::string_view::npos) {
            if (begins_with_heading(line, heading)) begin = at;
        } else if (is_heading(line)) {
            return std::string(text.substr(begin, at - begin));
        }
        at = end;
    }
    return std::string(begin == std::string_view::npos ? text : text.substr(begin));
}

// A screenful at a time, and only when a person is watching; a scripted run
// gets the text whole.
void show_help(std::string_view answer, std::string_view heading) {
    std::string text;
    if (!read_help_text(text)) {
        std::fputs("\nNo help available: the file helpfile was not found.\n", stdout);
        std::fflush(stdout);
        return;
    }
    const size_t first = answer.find_first_not_of(" \t");
    const bool whole = first != std::string_view::npos && answer.substr(first, 2) == "??";
    std::string shown = "\n" + help_section(text, whole ? std::string_view() : heading);
    // shown is "\n" plus the section, so a size of exactly text.size() + 1 means the whole text
    // was shown and the hint would add nothing.
    if (!whole && shown.size() < text.size() + 1)
        shown += "(?? at a prompt shows the whole help text.)\n";
    const bool paging = isatty(fileno(stdout)) && isatty(fileno(console_input()));
    const int page = 22;
    int lines = 0;
    size_t at = 0;
    while (at < shown.size()) {
        size_t end = shown.find('\n', at);
        end = end == std::string::npos ? shown.size() : end + 1;
        std::fwrite(shown.data() + at, 1, end - at, stdout);
        at = end;
        if (paging && at < shown.size() && ++lines % page == 0) {
            std::fputs("-- More --", stdout);
            std::fflush(stdout);
            const PageKey key = read_page_key();
            // Carriage return, ten spaces and carriage return cover the ten characters of "-- More
            // --".
            std::fputs("\r          \r", stdout);
            if (key == PageKey::quit) break;
        }
    }
    std::fflush(stdout);
}

bool offer_help(std::string_view answer, std::string_view heading) {
    const size_t first = answer.find_first_not_of(" \t");
    if (first == std::string_view::npos || answer[first] != '?') return false;
    show_help(answer, heading);
    return true;
}

}  // namespace tarvel
