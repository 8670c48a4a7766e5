// RAD2's option dialogue: the questions of a run and the files it opens,
// closes and removes.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include <sys/stat.h>

#include "common/console.h"
#include "common/help.h"
#include "common/fatal.h"
#include "common/handoff.h"
#include "common/platform.h"
#include "common/textio.h"
#include "rad2/data_file.h"
#include "rad2/rad2.h"

namespace tarvel::rad2 {

namespace {

constexpr std::string_view rad2_tag = "RAD2";

}  // namespace

// Any failure to open ends the run through cannot_open. The close overloads below report under the
// same routine name, and a failed OutputFile close first discards what it holds.
void open_file(File& stream, const std::string& name, const char* mode) {
    stream = open_stream(name, mode);
    if (!stream) cannot_open(name, rad2_tag, "open_file");
}

void open_file(OutputFile& out, const std::string& name, const char* mode, bool from_existing) {
    if (!out.open(name, mode, from_existing)) cannot_open(name, rad2_tag, "open_file");
}

void close_file(File& stream, const std::string& name) {
    if (!close_stream(stream)) cannot_open(name, rad2_tag, "open_file");
}

void close_file(OutputFile& out, const std::string& name) {
    if (!out.close()) {
        out.discard();
        cannot_open(name, rad2_tag, "open_file");
    }
}

// Refuses by name when the name is an input the run has noted, or by identity when it has the same
// device and inode as the input, which catches ./rc.dat against rc.dat or a hard link. When either
// file cannot be stat'ed, as for an output not yet made, only the name check applies.
void refuse_input_as_output(const Rad2& r, const std::string& name, std::string_view routine) {
    const std::string message =
        "\n\nOutput file is the input file: " + name + " (RAD2 : " + std::string(routine) + ")\n";
    // The netlist VUV1 read, and the files it includes, are inputs of the
    // run as well: a netlist named rc.dat is no place for rc's data file.
    if (!run_input_named(name).empty()) fail(message);
    struct stat in {
    }, out{};
    if (stat(r.input_name.c_str(), &in) != 0 || stat(name.c_str(), &out) != 0) return;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) fail(message);
}

// Why `name` cannot be this run's output: it would replace a file the run
// reads (the netlist, the matrix or data file), or another output of the run
// has it (two streams writing one file, each spoiling the other). Names are
// compared as files ("./rc.dat" is rc.dat), whether or not they exist yet.
std::string output_refusal(const std::string& name,
                           std::initializer_list<const std::string*> taken) {
    // An empty string means the name is accepted. Empty entries in `taken` are skipped, so a name
    // not yet chosen blocks nothing.
    if (!run_input_named(name).empty())
        return "\n" + name + " is a file this run reads: give another name.\n";
    for (const std::string* other : taken)
        if (!other->empty() && same_file(name, *other))
            return "\n" + name + " is already an output of this run: give another name.\n";
    return {};
}

std::string request_name_prompt(const std::string& name, const std::string& extension,
                                std::initializer_list<const std::string*> taken) {
    // The proposal swaps the last extension for the given one, so rc.mtx with .err proposes
    // rc.err, and a name with no dot gets the extension appended. Any extension other than .err
    // gets the filter prompt.
    size_t dot = name.rfind('.');
    std::string proposal = (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
    const char* format = extension == ".err" ? "\nERROR ANALYSIS FILE NAME [%s] : "
                                             : "\nFILTER FUNCTION FILE NAME [%s] : ";
    return output_file_prompt(format, proposal, rad2_tag, "inform", [&](const std::string& answer) {
        return output_refusal(answer, taken);
    });
}

// Settles the input and the names derived from it. In system or data file mode the user types the
// input name; otherwise it comes from the handoff file. Error analysis starts false and is then
// set from the data file's first line or from the handoff indicator. A determinant output name is
// asked for only without error analysis.
void detiofil(Rad2& r) {
    if (r.system_mode || r.data_file_mode) {
        r.ctx.error_analysis = false;
        const bool sys = r.system_mode;
        std::fputs(sys ? "\nSystem Mode\n" : "\nData File Mode\n", stdout);
        r.input_name = input_file_prompt(
            sys ? "\n\nINPUT FILE NAME [.mtx] : " : "\n\nINPUT FILE NAME [.dat] : ",
            sys ? ".mtx" : ".dat", false, rad2_tag, "detiofil");
        r.base_name = strip_extension(r.input_name);
        note_run_input(r.input_name);
        if (r.data_file_mode) {
            File f;
            open_file(f, r.input_name, "r");
            std::string line;
            read_text_line(f.get(), line);
            r.ctx.error_analysis = data_file_indicator(r, line, "detiofil");
        }
    } else {
        auto a = handoff_read_a(r.handoff_name);
        if (!a) cannot_open(r.handoff_name, rad2_tag, "detiofil");
        // The handoff file is removed once it is read; inform writes a new one under the same name
        // when a request file is wanted.
        std::remove(r.handoff_name.c_str());
        r.input_name = a->matrix_name;
        r.ctx.error_analysis = a->indicator != 0;
        note_run_input(r.input_name);
        // The matrix file VUV1 left is temporary: the abort path removes it too.
        abort_register(AbortSlot::input, r.input_name);
        const std::string_view ext = ".mtx";
        // Only an exact trailing .mtx is cut off, so rc.mtx gives rc; any other name goes through
        // strip_extension.
        if (r.input_name.size() >= ext.size() &&
            r.input_name.compare(r.input_name.size() - ext.size(), ext.size(), ext) == 0)
            r.base_name = r.input_name.substr(0, r.input_name.size() - ext.size());
        else r.base_name = strip_extension(r.input_name);
    }
    // In data file mode the data file is the input itself; otherwise it is the base name with
    // .dat, such as rc.dat.
    r.data_name = r.data_file_mode ? r.input_name : r.base_name + ".dat";

    if (!r.ctx.error_analysis) {
        for (;;) {
            std::printf("\nOUTPUT FILENAME [%s.det] : ", r.base_name.c_str());
            const std::string answer = ask_line(rad2_tag, "detiofil");
            // An answer starting with ? shows help and asks again. An empty answer takes the
            // proposed base.det, and a refused name prints the reason and asks again.
            if (!answer.empty() && answer[0] == '?') {
                show_help(answer, help::output_file);
                continue;
            }
            r.det_name = answer.empty() ? r.base_name + ".det" : answer;
            const std::string why = output_refusal(r.det_name, {&r.data_name});
            if (why.empty()) break;
            std::fputs(why.c_str(), stdout);
        }
    }
    r.input_copy = r.input_name;
}

// Runs the dialogue in order: detiofil's names first, then the input is opened, then the questions
// follow, each depending on the answers before it.
void inform(Rad2& r) {
    detiofil(r);
    open_file(r.input, r.input_name, "r");
    // Reading the indicator line again also consumes it, so later reads of r.input start after
    // that line.
    if (r.data_file_mode) {
        std::string line;
        read_text_line(r.input.get(), line);
        r.ctx.error_analysis = data_file_indicator(r, line, "inform");
    }

    // With error analysis the sorting question is skipped, and sort_by_variable keeps the value it
    // had.
    if (!r.ctx.error_analysis)
        r.sort_by_variable =
            yes_no("\nDeterminant string sorted according to orders of some variable",
                   help::sorting, rad2_tag, "inform");
    if (r.sort_by_variable) {
        // An answer without a word leaves an empty variable, under which
        // every term lists at the power 0.
        std::string answer;
        do {
            std::fputs("\nEnter variable to sort by : ", stdout);
            answer = ask_line(rad2_tag, "inform");
        } while (offer_help(answer, help::sorting));
        // Keeps the first blank-delimited word, upper-cased: "  sc rest" gives SC. With no blank
        // after the word, the npos difference makes substr take the rest.
        const size_t b = answer.find_first_not_of(" \t");
        r.sort_variable.clear();
        if (b != std::string::npos)
            r.sort_variable = answer.substr(b, answer.find_first_of(" \t", b) - b);
        for (char& c : r.sort_variable)
            if (std::islower(static_cast<unsigned char>(c)))
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }

    r.numeric = yes_no("\nNumerical evaluation of the results", help::numeric, rad2_tag, "inform");
    if (r.numeric && yes_no("\nDiscard terms if their magnitude falls below a threshold",
                            help::threshold, rad2_tag, "inform")) {
        // Asks until the value lies strictly between 0 and 1. A help request, or a value of 0 or
        // 1, asks again.
        do {
            std::fputs("\nEnter the threshold factor (between 0 and 1) : ", stdout);
            std::string answer = ask_line(rad2_tag, "inform");
            if (!offer_help(answer, help::threshold))
                std::sscanf(answer.c_str(), "%lf", &r.threshold);
        } while (!(r.threshold > 0.0 && r.threshold < 1.0));
    }

    // Error analysis writes a .err request file and passes code 2 to the handoff; the filter
    // request below uses .fun and code 1. In both cases the request name may not be the data
    // file's name.
    if (r.ctx.error_analysis) {
        r.request_name = request_name_prompt(r.input_name, ".err", {&r.data_name});
        if (!handoff_write_request(r.handoff_name, 2, r.request_name))
            fail("\n\nCan not open file: " + r.handoff_name + " (RAD2 : inform)\n");
        open_file(r.request, r.request_name, "w");
    }
    if (!r.ctx.error_analysis) open_file(r.det, r.det_name, "w");
    if (!r.ctx.error_analysis) {
        r.filter_request = yes_no("\nCheck and solve for second order filter functions",
                                  help::filter, rad2_tag, "inform");
        if (r.filter_request) {
            r.request_name = request_name_prompt(r.input_name, ".fun", {&r.data_name, &r.det_name});
            if (!handoff_write_request(r.handoff_name, 1, r.request_name))
                fail("Can not open file: " + r.handoff_name + " (DED 2 : inform)\n");
            open_file(r.request, r.request_name, "w");
            // The side file holds the filter request's second part until close_request appends it.
            // Registering the file lets the abort path remove it.
            r.side_name = temp_name("rs");
            abort_register(AbortSlot::side, r.side_name);
            open_file(r.side, r.side_name, "w");
        }
    }
}

}  // namespace tarvel::rad2
