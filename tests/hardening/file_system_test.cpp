// Failures of the file system: a current directory that takes no new file,
// existing output files that cannot be written, and a full disk (a name that
// leads to /dev/full, where every write fails with "no space"). Each must end
// the run with a "Can not open file" message naming the file, status 1, and
// no half-written file of the run left behind.
//
// The tests run as root here, and root writes through permission bits; the
// immutable attribute stops root too, so it is used where chmod is not enough.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/run_tarvel.h"

namespace {

using tarvel_test::RunResult;
using tarvel_test::TempDir;

bool set_immutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

bool can_create_in(const std::string& dir) {
    const std::string probe = dir + "/.probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool can_write(const std::string& file) {
    int fd = ::open(file.c_str(), O_WRONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Makes `path` unwritable for this process: permission bits for an ordinary
// user, the immutable attribute for root. Undone on destruction, so the
// temporary directory can be removed.
struct Unwritable {
    std::string path;
    bool immutable = false;
    bool done = false;
    Unwritable(const std::string& p, bool is_dir) : path(p) {
        if (geteuid() != 0) {
            ::chmod(path.c_str(), is_dir ? 0555 : 0444);
        } else {
            immutable = set_immutable(path, true);
        }
        done = is_dir ? !can_create_in(path) : !can_write(path);
    }
    ~Unwritable() {
        if (immutable) set_immutable(path, false);
        ::chmod(path.c_str(), 0755);
    }
};

#define REQUIRE_UNWRITABLE(u)                                                   \
    if (!(u).done)                                                              \
    GTEST_SKIP() << "this file system lets the test process write " << (u).path \
                 << " even without permission bits or the immutable attribute"

std::set<std::string> names(const RunResult& r) {
    std::set<std::string> out;
    for (const auto& [name, content] : r.files) out.insert(name);
    return out;
}

const char* rc_netlist = "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\n.END\n";
const char* rc_matrix =
    "RC LOWPASS\n\nMATRIX SIZE = 2 x 2\n0\n+1\n\n-G1\n+1\n\n+G1+sC1\n0\n\nV1\nV2\n"
    "2\nG1 0.001\nsC1 1e-09\n";

// System Mode on rc.mtx: no sorting, no values, a filter request, one equation.
const char* system_filter_answers = "rc\n\nn\nn\ny\n\ny\nV2/V1\nn\n";
// System Mode on rc.mtx without a request.
const char* system_plain_answers = "rc\n\nn\nn\nn\ny\nV2\nn\n";

TEST(FileSystem, UnwritableCurrentDirectoryStopsVuv1AtTheHandOffFile) {
    TempDir dir;
    dir.write("rc.cir", rc_netlist);
    Unwritable u(dir.path, true);
    REQUIRE_UNWRITABLE(u);
    RunResult r = tarvel_test::run_tarvel(dir, {}, "rc\n");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Can not open file: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" (VUV1 : files)\n"), std::string::npos) << r.output;
    EXPECT_EQ(names(r), std::set<std::string>{"rc.cir"});
}

TEST(FileSystem, UnwritableCurrentDirectoryStopsRad2AtItsFirstOutput) {
    TempDir dir;
    dir.write("rc.mtx", rc_matrix);
    Unwritable u(dir.path, true);
    REQUIRE_UNWRITABLE(u);
    RunResult r = tarvel_test::run_tarvel(dir, {"-s"}, system_plain_answers);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("\n\nCan not open file: rc.det (RAD2 : open_file)\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(names(r), std::set<std::string>{"rc.mtx"});
}

TEST(FileSystem, ReadOnlyDeterminantFileIsNeitherWrittenNorLost) {
    TempDir dir;
    dir.write("rc.mtx", rc_matrix);
    dir.write("rc.det", "an earlier report\n");
    Unwritable u(dir.path + "/rc.det", false);
    REQUIRE_UNWRITABLE(u);
    RunResult r = tarvel_test::run_tarvel(dir, {"-s"}, system_plain_answers);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("\n\nCan not open file: rc.det (RAD2 : open_file)\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(names(r), (std::set<std::string>{"rc.mtx", "rc.det"}));
    EXPECT_EQ(r.files["rc.det"], "an earlier report\n");
}

TEST(FileSystem, ReadOnlyRequestFileStopsRad2BeforeAnyReport) {
    TempDir dir;
    dir.write("rc.mtx", rc_matrix);
    dir.write("rc.fun", "an earlier request\n");
    Unwritable u(dir.path + "/rc.fun", false);
    REQUIRE_UNWRITABLE(u);
    RunResult r = tarvel_test::run_tarvel(dir, {"-s"}, system_filter_answers);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("\n\nCan not open file: rc.fun (RAD2 : open_file)\n"),
              std::string::npos)
        << r.output;
    // The determinant file opened before it is removed again; no hand-off
    // file and no side file stay.
    EXPECT_EQ(names(r), (std::set<std::string>{"rc.mtx", "rc.fun"}));
    EXPECT_EQ(r.files["rc.fun"], "an earlier request\n");
}

// An output named after a device is the user's: an interrupt must not remove
// it. (A private copy of the null device stands in for /dev/null.)
TEST(FileSystem, InterruptNeverRemovesADeviceNamedAsOutput) {
    TempDir dir;
    dir.write("rc.mtx", rc_matrix);
    const std::string device = dir.path + "/sink";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "creating a device node needs root";
    RunResult r = tarvel_test::run_tarvel_interrupt(
        dir, {"-s"}, "rc\nsink\nn\nn\n", "Check and solve for second order filter functions");
    EXPECT_EQ(r.status, 1) << r.output;
    struct stat st {};
    ASSERT_EQ(::lstat(device.c_str(), &st), 0) << "the device was removed";
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// ---- a full disk ----------------------------------------------------------

struct FullDisk {
    std::string name;  // the output file that leads to /dev/full
    std::vector<std::string> args;
    std::string input_name;  // the input file the run starts from
    std::string input;
    std::string answers;
    std::string message;         // expected on the console
    std::set<std::string> left;  // the plain files afterwards (the link is none)
};

TEST(FileSystem, FullDiskIsReportedAndLeavesNoHalfWrittenFile) {
    const std::vector<FullDisk> cases = {
        {"rc.mtx",
         {},
         "rc.cir",
         rc_netlist,
         "rc\n\nn\nn\nn\nn\n",
         "\n\nCan not write file: rc.mtx (VUV1 : senddata)\n",
         {"rc.cir"}},
        {"rc.det",
         {"-s"},
         "rc.mtx",
         rc_matrix,
         system_plain_answers,
         "\n\nCan not open file: rc.det (RAD2 : open_file)\n",
         {"rc.mtx"}},
        {"rc.fun",
         {"-s"},
         "rc.mtx",
         rc_matrix,
         system_filter_answers,
         "\n\nCan not open file: rc.fun (RAD2 : open_file)\n",
         {"rc.mtx"}},
        {"rc.dat",
         {"-s"},
         "rc.mtx",
         rc_matrix,
         system_plain_answers,
         "\n\nCan not open file: rc.dat (RAD2 : open_file)\n",
         {"rc.mtx"}},
    };
    for (const FullDisk& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write(c.input_name, c.input);
        ASSERT_EQ(::symlink("/dev/full", (dir.path + "/" + c.name).c_str()), 0);
        RunResult r = tarvel_test::run_tarvel(dir, c.args, c.answers);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(names(r), c.left) << r.output;
        // The link is the user's, not a file of this run: it stays, and so
        // does the device it leads to.
        struct stat st {};
        ASSERT_EQ(::lstat((dir.path + "/" + c.name).c_str(), &st), 0) << "link removed: " << c.name;
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(::stat("/dev/full", &st), 0) << "the device itself must never be removed";
    }
}

}  // namespace
