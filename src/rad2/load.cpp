// Matrix loading: reads the matrix file (or the matrix section of a data
// file) into the system Y*V = I and copies what it reads into the data file.
#include <cctype>
#include <cstdio>

#include "common/fatal.h"
#include "common/number_text.h"
#include "common/textio.h"
#include "rad2/data_file.h"
#include "rad2/load.h"
#include "rad2/rad2.h"

namespace tarvel::rad2 {

namespace {

[[noreturn]] void ends_early(const Rad2& r) {
    fail("\n\nUnexpected end of file: " + r.input_name + " (RAD2 : getdata)\n");
}

// The size is the first run of digits of the size line, read whole.
bool size_from_line(std::string_view line, size_t& n) {
    size_t i = 0;
    while (i < line.size() && !std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == line.size()) return false;
    n = 0;
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        // A size this large cannot be backed by the file; it ends early anyway.
        if (n > 100000000) break;
        n = n * 10 + static_cast<size_t>(line[i] - '0');
    }
    return true;
}

// The optional last section of the matrix file: "NODES <count>", then a
// number and a name per named node. A file without it is left where it was,
// so that the data file's determinant records follow as before.
void read_node_names(Rad2& r) {
    r.node_names.clear();
    std::FILE* in = r.input.get();
    const long at = std::ftell(in);
    std::string word;
    if (!read_text_word(in, word)) return;
    if (word != "NODES") {
        std::fseek(in, at, SEEK_SET);
        return;
    }
    long count = 0;
    if (!read_text_word(in, word) || !parse_integer_word(word, count) || count < 0)
        fail("\n\nInvalid node names in file: " + r.input_name + " (RAD2 : getdata)\n");
    data_copy_line(r, "NODES " + std::to_string(count) + "\n");
    std::string number, name;
    for (long c = 0; c < count; ++c) {
        long n = 0;
        if (!read_text_word(in, number) || !read_text_word(in, name)) ends_early(r);
        if (!parse_integer_word(number, n) || n <= 0)
            fail("\n\nInvalid node names in file: " + r.input_name + " (RAD2 : getdata)\n");
        data_copy_line(r, number + " " + name + "\n");
        r.node_names.emplace_back("V" + std::to_string(n), name);
    }
}

}  // namespace

bool blank_line(std::string_view line) {
    for (unsigned char c : line)
        if (std::isalnum(c)) return false;
    return true;
}

void normalize_entry(std::string& entry) {
    strip_char(entry, ' ');
    if (entry.empty() || (entry[0] != '+' && entry[0] != '-')) entry.insert(entry.begin(), '+');
    for (size_t i = 1; i < entry.size(); ++i) {
        char& c = entry[i];
        if (c == 's') {
            // Only the s right after a sign is the complex frequency.
            if (entry[i - 1] != '+' && entry[i - 1] != '-') c = 'S';
        } else if (c != 'k' && std::islower(static_cast<unsigned char>(c))) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
}

// A matrix too large to allocate ends in the stage guard's out-of-memory message.
void alloc_matrix(Rad2& r, size_t n) {
    r.n = n;
    r.Y.assign(n, std::vector<std::string>(n));
    r.I.assign(n, std::string());
    r.V.assign(n, std::string());
    r.I_flag.assign(n, 0);
    r.V_flag.assign(n, 0);
    r.result.assign(n + 2, std::nullopt);
    r.result_facts.assign(n + 2, TermFacts{});
    r.Y_flag.assign(n, std::vector<char>(n, 0));
}

size_t getdata(Rad2& r) {
    FILE* in = r.input.get();
    if (!r.data_file_mode) {
        refuse_input_as_output(r, r.data_name, "getdata");
        data_file_create(r);
    }

    // Title and comment: the first "*" line is the comment, further ones are
    // skipped, the first other line is the title.
    r.comment.clear();
    std::string line;
    if (!read_text_line(in, r.title)) ends_early(r);
    data_copy_line(r, r.title);
    if (r.title[0] == '*') r.comment = r.title;
    while (r.title[0] == '*') {
        if (!read_text_line(in, r.title)) ends_early(r);
        data_copy_line(r, r.title);
    }

    // Size line: the first line holding a letter or a digit.
    do {
        if (!read_text_line(in, line))
            fail("\n\nMatrix size not specified in input file. (RAD2 : getdata)\n");
        data_copy_line(r, line);
    } while (blank_line(line));
    size_t n = 0;
    if (!size_from_line(line, n))
        fail("\n\nMatrix size not specified in input file. (RAD2 : getdata)\n");
    if (n == 0)
        fail("\n\nMatrix size is zero in input file: " + r.input_name + " (RAD2 : getdata)\n");

    // The tokens are read before the matrix is allocated, so a size line that
    // promises more than the file holds ends here instead of reserving it.
    std::string word;
    std::vector<std::string> source, entries, names;
    for (size_t i = 0; i < n; ++i) {
        if (!read_text_word(in, word)) ends_early(r);
        data_copy_token(r, word);
        source.push_back(word);
    }
    data_end_block(r);
    for (size_t k = 0; k < n; ++k) {
        for (size_t i = 0; i < n; ++i) {
            if (!read_text_word(in, word)) ends_early(r);
            data_copy_token(r, word);
            entries.push_back(word);
        }
        data_end_block(r);
    }
    for (size_t i = 0; i < n; ++i) {
        if (!read_text_word(in, word)) ends_early(r);
        data_copy_token(r, word);
        names.push_back(word);
    }

    alloc_matrix(r, n);
    for (size_t i = 0; i < n; ++i) {
        r.I[i] = std::move(source[i]);
        r.I_flag[i] = 0;
        normalize_entry(r.I[i]);
    }
    for (size_t k = 0; k < n; ++k) {
        for (size_t i = 0; i < n; ++i) {
            std::string& e = entries[k * n + i];
            r.Y_flag[i][k] = 0;
            reduce(r.ctx, e);
            r.Y[i][k] = std::move(e);
            normalize_entry(r.Y[i][k]);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        r.V[i] = std::move(names[i]);
        r.V_flag[i] = 0;
        normalize_entry(r.V[i]);
    }

    // Numeric values: a count, then a name and a value word per line.
    r.values.clear();
    if (!read_text_word(in, word)) {
        // No value section. The data file still gets its count, so that it
        // reads back with its determinant records after it.
        data_value_count(r, 0);
    } else {
        long count = 0;
        if (!parse_integer_word(word, count) || count < 0)
            fail("\n\nInvalid number of values in file: " + r.input_name + " (RAD2 : getdata)\n");
        data_value_count(r, count);
        std::string name, value;
        for (long c = 0; c < count; ++c) {
            if (!read_text_word(in, name) || !read_text_word(in, value)) ends_early(r);
            std::string stored = name;
            normalize_entry(stored);
            stored.erase(0, 1);
            if (value == "NV") {
                if (r.numeric) {
                    double v = ask_value(name, value_options);
                    data_value(r, name, v);
                    r.values.push_back({stored, v});
                } else {
                    data_value(r, name, value);
                }
            } else {
                data_value(r, name, value);
                double v = 0.0;
                std::sscanf(value.c_str(), "%lf", &v);
                r.values.push_back({stored, v});
            }
        }
        read_node_names(r);
    }

    flush_data(r);
    if (!r.data_file_mode) r.input.reset();
    return n;
}

}  // namespace tarvel::rad2
