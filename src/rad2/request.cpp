// RAD2's side of the request file (report/request_file.h): creating it and
// its side file, and closing both at the end of the run.
#include <cstdio>

#include "report/request_file.h"
#include "rad2/rad2.h"

namespace tarvel::rad2 {

void write_request_head(Rad2& r) {
    tarvel::write_request_head(r.request.get(), r.title, r.threshold);
}

void close_request(Rad2& r) {
    end_first_section(r.request.get());
    if (r.filter_request && r.side) {
        close_file(r.side, r.side_name);
        open_file(r.side, r.side_name, "r");
        append_second_section(r.request.get(), r.side.get());
        r.side.reset();
        std::remove(r.side_name.c_str());
    }
    close_file(r.request, r.request_name);
}

}  // namespace tarvel::rad2
