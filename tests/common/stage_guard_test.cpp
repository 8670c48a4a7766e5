// The frame of every stage entry: whatever ends a stage early prints one
// message naming the stage, removes the registered files and returns 1.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>

#include "common/fatal.h"
#include "common/platform.h"
#include "common/stage_guard.h"
#include "common/stage_tag.h"
#include "support/child_process.h"
#include "support/run_tarvel.h"

using namespace tarvel;
using tarvel_test::ChildResult;
using tarvel_test::in_child;
using tarvel_test::TempDir;

// A stage's own out-of-memory handler builds its message on the heap; when
// even that fails, the exception that reaches the frame must still give the
// message of that stage, and the abort path must still run.
TEST(StageGuard, ExhaustedMemoryReachingTheFrameNamesTheStage) {
    struct Case {
        Stage stage;
        const char* message;
    } cases[] = {
        {Stage::vuv1, "\n\nOut of memory. (VUV1 : mem_check)\n"},
        {Stage::rad2, "\n\nOut of memory. (RAD2 : mem_check)\n"},
        {Stage::zuz3, "\n\nOut of memory. (ZUZ3 : mem_check)\n"},
        {Stage::dod4, "\n\nOut of memory. (DOD4 : mem_check)\n"},
    };
    for (const auto& c : cases) {
        for (int which = 0; which < 2; ++which) {
            TempDir dir;
            dir.write("half.det", "half written");
            dir.write("keep.cir", "the user's");
            const std::string half = dir.path + "/half.det";
            ChildResult r = in_child(dir, [&] {
                abort_reset();
                abort_install(c.stage != Stage::vuv1);
                abort_register(0, half);
                return guard_stage(c.stage, [&] {
                    // A string that cannot grow any further counts as
                    // exhausted memory too.
                    if (which == 0) throw std::bad_alloc();
                    throw std::length_error("basic_string::_M_create");
                });
            });
            EXPECT_EQ(r.status, 1) << c.message;
            EXPECT_EQ(r.output, c.message);
            auto files = dir.files();
            EXPECT_EQ(files.size(), 1u);
            EXPECT_TRUE(files.count("keep.cir"));
        }
    }
}

// The ordinary road: a Fatal prints its own text, whatever the stage.
TEST(StageGuard, FatalPrintsItsTextAndRemovesTheRegisteredFiles) {
    TempDir dir;
    dir.write("h.tmp", "1\nx.fun\n");
    const std::string h = dir.path + "/h.tmp";
    ChildResult r = in_child(dir, [&] {
        abort_reset();
        abort_install(true);
        abort_register(0, h);
        return guard_stage(Stage::zuz3, [&] { cannot_open("x.fun", "ZUZ3", "inform"); });
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "\n\nCan not open file: x.fun (ZUZ3 : inform)\n");
    EXPECT_TRUE(dir.files().empty());
}

// A body that ends normally returns to the stage entry and removes nothing.
TEST(StageGuard, NormalEndReturnsAndKeepsTheFiles) {
    TempDir dir;
    dir.write("a.det", "report");
    abort_reset();
    abort_register(0, dir.path + "/a.det");
    bool ran = false;
    EXPECT_EQ(guard_stage(Stage::rad2, [&] { ran = true; }), 0);
    EXPECT_TRUE(ran);
    abort_reset();
    EXPECT_EQ(dir.files().size(), 1u);
}

// A fatal error does not end the process: the guard runs the abort path and
// hands status 1 back to the stage entry, which returns it to the driver.
// The registry is emptied, so nothing of this stage is removed twice.
TEST(StageGuard, FatalReturnsOneToTheCallerAfterTheAbortPath) {
    TempDir dir;
    dir.write("half.det", "half written");
    dir.write("later.fun", "written after the abort");
    abort_reset();
    abort_register(0, dir.path + "/half.det");
    testing::internal::CaptureStdout();
    const int status = guard_stage(Stage::rad2, [&] { fail("\n\nStop.\n"); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\nStop.\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(dir.files().count("half.det"), 0u);
    // A second abort finds nothing registered.
    testing::internal::CaptureStdout();
    EXPECT_EQ(guard_stage(Stage::rad2, [&] { fail(""); }), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir.files().count("later.fun"), 1u);
    abort_reset();
}
