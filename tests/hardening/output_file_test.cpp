// OutputFile: an output replaces the file of its name only when committed,
// through a temporary beside it that never outlives the output.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/output_file.h"
#include "common/platform.h"
#include "support/run_tarvel.h"

namespace {

using tarvel::OutputFile;
using tarvel_test::TempDir;
using Files = std::map<std::string, std::string>;

// A failed ASSERT here ends only this helper, and the calling test goes on; the write goes through
// the stdio stream that out.get() hands back.
void put(OutputFile& out, const std::string& text) {
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out.get()), text.size());
}

TEST(OutputFile, TheEarlierFileStaysUntilTheCommit) {
    struct Case {
        const char* what;
        bool earlier;  // a file of that name exists
        bool commit;   // else the output is dropped
        Files expected;
    };
    // All four combinations of an earlier file present or absent and the output committed or
    // dropped; only a commit may change what a.det holds.
    const Case cases[] = {
        {"committed over an earlier file", true, true, {{"a.det", "new\n"}}},
        {"committed, first of its name", false, true, {{"a.det", "new\n"}}},
        {"dropped, earlier file kept", true, false, {{"a.det", "old\n"}}},
        {"dropped, first of its name", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.earlier) dir.write("a.det", "old\n");
        {
            OutputFile out;
            ASSERT_TRUE(out.open(dir.path + "/a.det"));
            // path() names the temporary, not the target: the name of the target with ".tmp" and
            // maybe more after it, in the same directory; rfind at position 0 is a prefix check.
            EXPECT_NE(out.path(), dir.path + "/a.det");
            EXPECT_EQ(out.path().rfind(dir.path + "/a.det.tmp", 0), 0u) << out.path();
            put(out, "new\n");
            // close only finishes the writing, so commit must still work on an output that is
            // already closed.
            ASSERT_TRUE(out.close());
            // Written and closed, but not yet in place.
            EXPECT_EQ(dir.files().count("a.det"), c.earlier ? 1u : 0u);
            if (c.earlier) {
                EXPECT_EQ(dir.read("a.det"), "old\n");
            }
            if (c.commit) {
                EXPECT_TRUE(out.commit());
            }
        }
        // Leaving the scope destroys out; an uncommitted output must leave neither a temporary nor
        // a new a.det.
        EXPECT_EQ(dir.files(), c.expected);
    }
}

TEST(OutputFile, AppendingStartsFromACopyOfTheFile) {
    TempDir dir;
    dir.write("a.dat", "first\n");
    {
        OutputFile out;
        // With the third argument true, the temporary starts as a copy of a.dat. Writing in "w"
        // mode therefore extends "first\n", while a.dat itself stays unchanged.
        ASSERT_TRUE(out.open(dir.path + "/a.dat", "w", true));
        put(out, "second\n");
        ASSERT_TRUE(out.close());
        EXPECT_EQ(tarvel_test::read_file(out.path()), "first\nsecond\n");
        EXPECT_EQ(dir.read("a.dat"), "first\n");
    }
    // The destructor dropped the uncommitted copy.
    EXPECT_EQ(dir.files(), (Files{{"a.dat", "first\n"}}));  // dropped: the file as it was
    OutputFile out;
    ASSERT_TRUE(out.open(dir.path + "/a.dat", "w", true));
    put(out, "second\n");
    // commit is called here without close, so it must also finish an output whose stream is still
    // open.
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(dir.files(), (Files{{"a.dat", "first\nsecond\n"}}));
}

TEST(OutputFile, ALinkStaysAndTheFileItLeadsToIsReplaced) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir.path + "/results").c_str(), 0755), 0);
    dir.write("results/a.det", "old\n");
    ASSERT_EQ(::chmod((dir.path + "/results/a.det").c_str(), 0600), 0);
    // The relative target resolves against the link's own directory, so it leads to results/a.det.
    ASSERT_EQ(::symlink("results/a.det", (dir.path + "/a.det").c_str()), 0);
    OutputFile out;
    ASSERT_TRUE(out.open(dir.path + "/a.det"));
    // The temporary is placed beside the file the link leads to, not beside the link.
    EXPECT_EQ(out.path().rfind(dir.path + "/results/a.det.tmp", 0), 0u)
        << "the temporary goes beside the target";
    put(out, "new\n");
    ASSERT_TRUE(out.commit());
    struct stat st {};
    ASSERT_EQ(::lstat((dir.path + "/a.det").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.read("results/a.det"), "new\n");
    ASSERT_EQ(::stat((dir.path + "/results/a.det").c_str(), &st), 0);
    // The 0600 mode set above must reach the file that replaced the old one.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the permissions of the replaced file are kept";
    EXPECT_EQ(dir.files(),
              (Files{{"a.det", "new\n"}}));  // read through the link; no temporary left
}

TEST(OutputFile, ADeviceIsWrittenDirectlyAndNeverReplaced) {
    TempDir dir;
    const std::string device = dir.path + "/sink";
    // Creating the node fails without the privilege to do so, and the test is then skipped rather
    // than failed.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "creating a device node needs root";
    // Whether committed or discarded, a device is written under its own name; afterwards the node
    // must still be a character device and not a regular file put in its place.
    for (const bool commit : {true, false}) {
        OutputFile out;
        ASSERT_TRUE(out.open(device));
        EXPECT_EQ(out.path(), device);
        put(out, "text\n");
        if (commit) {
            EXPECT_TRUE(out.commit());
        } else {
            out.discard();
        }
        struct stat st {};
        ASSERT_EQ(::lstat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST(OutputFile, AFileThatCannotBeCreatedIsReported) {
    TempDir dir;
    OutputFile out;
    // The parent directories do not exist, so open fails, the object tests false and nothing is
    // created.
    EXPECT_FALSE(out.open(dir.path + "/no/such/dir/a.det"));
    EXPECT_FALSE(out);
    EXPECT_TRUE(dir.files().empty());
}

// A request handed on from one stage to the next keeps its temporary until
// the taker lets it go; one nobody took goes at the end of the run.
TEST(OutputFile, HandedOnTemporariesAreTakenOrDiscarded) {
    TempDir dir;
    const std::string name = dir.path + "/a.fun";
    std::string temp;
    {
        OutputFile out;
        ASSERT_TRUE(out.open(name));
        put(out, "request\n");
        ASSERT_TRUE(out.close());
        temp = out.path();
        // hand_on keeps the closed temporary on disk after out is destroyed.
        out.hand_on();
    }
    EXPECT_EQ(tarvel_test::read_file(temp), "request\n");
    // A name that was never handed on yields an output with an empty path.
    EXPECT_TRUE(tarvel::take_handed_on(dir.path + "/other.fun").path().empty());
    {
        const OutputFile taken = tarvel::take_handed_on(name);
        EXPECT_EQ(taken.path(), temp);
        EXPECT_TRUE(tarvel::take_handed_on(name).path().empty()) << "taken once";
    }
    // taken was never committed, so destroying it removed the temporary.
    EXPECT_TRUE(dir.files().empty());

    OutputFile again;
    ASSERT_TRUE(again.open(name));
    ASSERT_TRUE(again.close());
    again.hand_on();
    // This removes every temporary that was handed on and never taken.
    tarvel::discard_handed_on();
    EXPECT_TRUE(dir.files().empty());
}

// An interrupt (the abort path of the SIGINT handler) removes the temporary
// and leaves the earlier file.
TEST(OutputFile, AnInterruptRemovesTheTemporaryOnly) {
    TempDir dir;
    dir.write("a.det", "old\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Flushing before fork stops buffered stdio output from being written once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        tarvel::abort_reset();
        tarvel::abort_install(false);
        OutputFile out;
        if (!out.open(dir.path + "/a.det")) _exit(2);
        std::fputs("half", out.get());
        // The flush puts the text into the temporary before the byte on the pipe tells the parent
        // that the output is open.
        std::fflush(out.get());
        (void)!::write(ready[1], "x", 1);
        // The child only waits here; it must end through the interrupt handler.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // a.det and the temporary.
    EXPECT_EQ(dir.files().size(), 2u) << "the temporary exists while the output is written";
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The abort path exits with status 1 and is not killed by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(dir.files(), (Files{{"a.det", "old\n"}}));
}

}  // namespace
