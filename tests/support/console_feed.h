// Console answers for in-process tests: the prompts read `text` instead of
// stdin until the feed goes out of scope.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "common/console.h"

namespace tarvel_test {

struct ConsoleAnswers {
    std::string text;
    std::FILE* f = nullptr;
    explicit ConsoleAnswers(std::string t) : text(std::move(t)) {
        f = fmemopen(text.data(), text.size() + 1, "r");
        tarvel::set_console_input(f);
    }
    ~ConsoleAnswers() {
        tarvel::set_console_input(nullptr);
        std::fclose(f);
    }
    ConsoleAnswers(const ConsoleAnswers&) = delete;
    ConsoleAnswers& operator=(const ConsoleAnswers&) = delete;
};

}  // namespace tarvel_test
