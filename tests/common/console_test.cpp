/*
 * Drives the console prompts from scripted text: ScriptedInput makes a string the console input,
 * stdout is captured around each call, and each test checks the returned answer and how many times
 * the question was printed. input_file_prompt is checked for the extension it adds, the spaces it
 * removes, help on "?" and end of input. yes_no and output_file_prompt are checked for the answers
 * they take and those they ask again after, and strip_extension for dots that belong to
 * directories. The ScriptedInput must outlive the prompt call, because it owns the buffer the
 * stream reads.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/console.h"
#include "common/fatal.h"
#include "common/help.h"

using namespace tarvel;

namespace {

// Feeds `text` as the console input for the lifetime of the object.
struct ScriptedInput {
    // Kept as a member so the buffer fmemopen reads stays alive as long as the stream.
    std::string text;
    FILE* f;
    explicit ScriptedInput(std::string t) : text(std::move(t)) {
        f = fmemopen(text.data(), text.size(), "r");
        // An empty script reads /dev/null instead, so the prompt meets end of input on its first
        // read.
        if (text.empty()) f = std::fopen("/dev/null", "r");
        // Prompts read from this stream until the destructor unsets it.
        set_console_input(f);
    }
    ~ScriptedInput() {
        // The console input is unset before the stream it points at is closed.
        set_console_input(nullptr);
        std::fclose(f);
    }
};

}  // namespace

// An extension is added only when the last path component has no dot, and both "/" and "\\" end a
// directory, so "dir.x/circuit" gains ".cir" but "dir.x/circuit.net" does not.
TEST(Console, InputFileNamesComplete) {
    struct Case {
        const char* typed;
        bool remove_spaces;
        const char* want;
    } cases[] = {
        {"circuit", true, "circuit.cir"},
        {"circuit.net", true, "circuit.net"},
        {"dir.x\\circuit", true, "dir.x\\circuit.cir"},  // the dot belongs to a directory
        {"dir.x/circuit", true, "dir.x/circuit.cir"},
        {"dir.x/circuit.net", true, "dir.x/circuit.net"},
        {"my circuit", true, "mycircuit.cir"},
        {"my circuit", false, "my circuit.cir"},
        {"", true, ".cir"},            // an empty answer opens ".cir" and fails there
        {"a.\\b", true, "a.\\b.cir"},  // a dot followed by a separator is no extension
        {"../up/amp", true, "../up/amp.cir"},
    };
    for (const auto& c : cases) {
        // Each typed name is followed by a newline, so it reads as one answered line.
        ScriptedInput in(std::string(c.typed) + "\n");
        testing::internal::CaptureStdout();
        std::string got = input_file_prompt("\n\nINPUT FILE NAME [.cir] : ", ".cir",
                                            c.remove_spaces, "VUV1", "files");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, c.want) << c.typed;
        // A good answer prints the prompt once and nothing else.
        EXPECT_EQ(out, "\n\nINPUT FILE NAME [.cir] : ");
    }
}

TEST(Console, QuestionMarkAnywhereShowsHelpAndAsksAgain) {
    // Both "?" alone and "am?p" with a "?" inside count as a help request, so the prompt is shown
    // 3 times: twice before help, once for "amp".
    ScriptedInput in("?\nam?p\namp\n");
    testing::internal::CaptureStdout();
    std::string got = input_file_prompt("P: ", ".cir", true, "VUV1", "files");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, "amp.cir");
    size_t prompts = 0;
    // The search restarts one character past each match to count every showing of the prompt.
    for (size_t p = out.find("P: "); p != std::string::npos; p = out.find("P: ", p + 1)) ++prompts;
    EXPECT_EQ(prompts, 3u);
}

TEST(Console, EndOfInputAtAPromptIsFatalForTheStage) {
    ScriptedInput in("");
    testing::internal::CaptureStdout();
    try {
        input_file_prompt("P: ", ".cir", true, "VUV1", "files");
        ADD_FAILURE() << "no fatal error";
    } catch (const Fatal& f) {
        // The message carries the two tags passed to the prompt, "VUV1" and "files".
        EXPECT_EQ(f.message, "\n\nEnd of input. (VUV1 : files)\n");
    }
    // Ends the capture that the failure path leaves open.
    testing::internal::GetCapturedStdout();
}

TEST(Console, EndOfInputAfterHelpAnswersIsStillFatal) {
    ScriptedInput in("?\n?\n");
    testing::internal::CaptureStdout();
    EXPECT_THROW(input_file_prompt("P: ", ".cir", true, "VUV1", "files"), Fatal);
    // The stream is already at its end, so yes_no meets end of input at once and throws too.
    EXPECT_THROW(yes_no("Q", tarvel::help::numeric, "RAD2", "inform"), Fatal);
    testing::internal::GetCapturedStdout();
}

TEST(Console, YesNoAnswers) {
    struct Case {
        const char* script;
        bool want;
        int questions;  // times the question is printed
    } cases[] = {
        {"y\n", true, 1},      {"Y\n", true, 1},    {"yes\n", true, 1}, {"   y\n", true, 1},
        {"\ty\n", true, 1},    {"n\n", false, 1},   {"No\n", false, 1}, {"maybe\nn\n", false, 2},
        {"x\n\ny\n", true, 3}, {"\nn\n", false, 2},  // an empty first answer has nothing to keep
        {"?\ny\n", true, 2},                         // help, then asked again
    };
    for (const auto& c : cases) {
        ScriptedInput in(c.script);
        testing::internal::CaptureStdout();
        // yes_no adds "? (y/n) : " after the question, which is what the count below searches for.
        bool got = yes_no("\nNumerical evaluation of the results", tarvel::help::numeric, "RAD2",
                          "inform");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, c.want) << c.script;
        int n = 0;
        for (size_t p = out.find("results? (y/n) : "); p != std::string::npos;
             p = out.find("results? (y/n) : ", p + 1))
            ++n;
        EXPECT_EQ(n, c.questions) << c.script;
    }
}

TEST(Console, OutputFilePrompt) {
    struct Case {
        const char* script;
        const char* want;
        // A name that starts with ".", "\\" or a space is refused and asked again; an empty answer
        // takes the default.
        int prompts;
    } cases[] = {
        {"\n", "amp.fun", 1},       {"mine.txt\n", "mine.txt", 1},
        {"mine\n", "mine", 1},  // no extension is added
        {".hidden\nok\n", "ok", 2}, {"\\x\n\n", "amp.fun", 2},
        {" lead\nz\n", "z", 2},     {"?\n\n", "amp.fun", 2},
    };
    for (const auto& c : cases) {
        ScriptedInput in(c.script);
        testing::internal::CaptureStdout();
        std::string got =
            output_file_prompt("\nFILTER FUNCTION FILE NAME [%s] : ", "amp.fun", "RAD2", "inform");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, c.want) << c.script;
        int n = 0;
        // The count searches for the default already substituted for "%s" in the prompt.
        for (size_t p = out.find("[amp.fun] : "); p != std::string::npos;
             p = out.find("[amp.fun] : ", p + 1))
            ++n;
        EXPECT_EQ(n, c.prompts) << c.script;
    }
}

TEST(Console, StripExtensionIgnoresDirectoryDots) {
    EXPECT_EQ(strip_extension("amp.cir"), "amp");
    EXPECT_EQ(strip_extension("amp"), "amp");
    EXPECT_EQ(strip_extension("a.b.c"), "a.b");
    EXPECT_EQ(strip_extension("dir.x/amp"), "dir.x/amp");
    EXPECT_EQ(strip_extension("dir.x\\amp.net"), "dir.x\\amp");
}

TEST(Console, LongAnswersAreKeptWhole) {
    std::string name(300, 'a');
    ScriptedInput in(name + "\n");
    testing::internal::CaptureStdout();
    std::string got = input_file_prompt("P: ", ".cir", true, "VUV1", "files");
    testing::internal::GetCapturedStdout();
    // A 300-character name comes back whole with the extension added, so answers are not cut to a
    // fixed buffer.
    EXPECT_EQ(got, name + ".cir");
}
