// The data file of Data File Mode: the indicator line, the matrix section
// with its values, the determinant records, and what a run then does with
// the records it loaded - each numerator over the circuit determinant is
// reduced, cancelled, approximated, sorted and evaluated as the solve
// dialogue does.
//
// First byte: bit 0 numerical evaluation, bit 1 approximation, bit 2 sorting
// by a variable (G). The rest is the file.
#include <cctype>

#include "common/fatal.h"
#include "common/textio.h"
#include "fuzz_support.h"
#include "rad2/approx.h"
#include "rad2/evaluate.h"
#include "rad2/data_file.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "rad2/sorting.h"
#include "common/values.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    fuzz::InStream in(fuzz::as_text(data + 1, size - 1));
    tarvel::rad2::Rad2 r;
    r.ctx.max_length = fuzz::max_length;
    r.data_file_mode = true;
    r.input_name = "fuzz.dat";
    r.data_name = r.input_name;
    r.numeric = flags & 1;
    r.threshold = (flags & 2) ? 0.01 : 0.0;
    r.sort_by_variable = (flags & 4) != 0;
    r.sort_variable = "G";
    r.input.reset(in.release());
    r.det = tarvel::OutputFile(tarvel::File(fuzz::sink()));
    try {
        std::string line;
        tarvel::read_text_line(r.input.get(), line);
        // Not a data file: the stage stops before it loads anything.
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])))
            tarvel::fail("not a data file");
        r.ctx.error_analysis = line[0] != '0';
        tarvel::rad2::getdata(r);
        if (!r.ctx.error_analysis) tarvel::rad2::print_matrix(r);
        tarvel::rad2::read_determinants(r);

        if (r.result[0]) {
            for (size_t k = 0; k < r.n; ++k) {
                if (!r.result[k + 1]) continue;
                tarvel::Rational q{*r.result[k + 1], *r.result[0]};
                tarvel::reduce(r.ctx, q.num);
                tarvel::reduce(r.ctx, q.den);
                if (r.threshold != 0.0) {
                    q.num = tarvel::rad2::approximate(r.ctx, q.num, r.threshold, r.values);
                    q.den = tarvel::rad2::approximate(r.ctx, q.den, r.threshold, r.values);
                }
                tarvel::cancel_common(r.ctx, q.num, q.den);
                for (std::string* part : {&q.num, &q.den}) {
                    tarvel::rad2::sort_terms(r.ctx, r.det.get(), *part, r.sort_by_variable,
                                             r.sort_variable);
                    if (r.numeric && part->find('k') == std::string::npos)
                        tarvel::rad2::print_numeric(r.det.get(), *part, r.values);
                }
            }
        }
    } catch (const tarvel::Fatal&) {}
    return 0;
}
