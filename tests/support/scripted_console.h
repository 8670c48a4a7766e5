// Feeds scripted answers to the console prompts of an in-process test and
// captures what the prompts print.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/console.h"

namespace tarvel_test {

class ScriptedConsole {
public:
    explicit ScriptedConsole(const std::string& answers) : text_(answers) {
        file_ = fmemopen(text_.data(), text_.size(), "r");
        if (text_.empty()) file_ = std::fopen("/dev/null", "r");
        tarvel::set_console_input(file_);
        testing::internal::CaptureStdout();
    }
    ~ScriptedConsole() {
        if (!captured_) testing::internal::GetCapturedStdout();
        tarvel::set_console_input(nullptr);
        std::fclose(file_);
    }
    // Everything printed since construction; ends the capture.
    std::string printed() {
        captured_ = true;
        return testing::internal::GetCapturedStdout();
    }
    ScriptedConsole(const ScriptedConsole&) = delete;
    ScriptedConsole& operator=(const ScriptedConsole&) = delete;

private:
    std::string text_;
    FILE* file_ = nullptr;
    bool captured_ = false;
};

// Reads back what a routine wrote to a stream.
class MemoryFile {
public:
    MemoryFile() : file_(std::tmpfile()) {}
    ~MemoryFile() { std::fclose(file_); }
    FILE* get() const { return file_; }
    std::string text() const {
        std::fflush(file_);
        std::string out;
        long end = std::ftell(file_);
        std::rewind(file_);
        out.resize(static_cast<size_t>(end));
        size_t got = std::fread(out.data(), 1, out.size(), file_);
        out.resize(got);
        std::fseek(file_, 0, SEEK_END);
        return out;
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

private:
    FILE* file_;
};

}  // namespace tarvel_test
