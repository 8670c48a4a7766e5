/*
 * Writes outputs under an exclusive temporary name and puts them in place only when done. open
 * registers the temporary on the abort list before creating it. commit closes the file and renames
 * it over its target, while discard and the destructor remove it. hand_on parks a closed temporary
 * in a process-wide list keyed by its final name. A later take_handed_on moves it into a new
 * object, and discard_handed_on removes whatever was never taken. A second list holds the run's
 * inputs as absolute paths, which run_input_named compares with same_file.
 */
#include "common/output_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/platform.h"

namespace tarvel {

namespace {

// Copies the file `from` into the open descriptor `to`; false on any failure.
bool copy_into(const std::string& from, int to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t put = ::write(to, buf + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            // A write that returns 0 is counted as a failure, so a stalled output cannot loop
            // forever.
            if (put <= 0) ok = false;
            else done += put;
        }
        if (!ok) break;
    }
    ::close(in);
    return ok;
}

// A link is followed to the file it leads to, so that the rename replaces
// that file and the link stays.
std::string rename_target(const std::string& name) {
    struct stat st;
    // Only a link is resolved; if resolving fails, the name itself is returned and the rename
    // replaces the link.
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::weakly_canonical(name, ec);
    return ec ? name : target.string();
}

struct HandedOn {
    std::string name, target, temp;
    int slot;
};

std::vector<HandedOn>& handed_on() {
    static std::vector<HandedOn> list;
    return list;
}

}  // namespace

// The source's temporary name is cleared and its slot set to -1 so that its destructor's discard
// neither unlinks the file nor drops the abort entry now owned here.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : stream_(std::move(other.stream_)),
      name_(std::move(other.name_)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      slot_(std::exchange(other.slot_, -1)) {
    other.temp_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // This object's own uncommitted temporary is removed before it takes over the other's.
        discard();
        stream_ = std::move(other.stream_);
        name_ = std::move(other.name_);
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        other.temp_.clear();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

bool OutputFile::open(const std::string& name, const char* mode, bool from_existing) {
    discard();
    name_ = name;
    target_ = rename_target(name);
    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or pipe is written directly with temp_ left empty, so commit only closes it;
        // with from_existing it is opened for appending.
        stream_ = open_stream(name, from_existing ? "a" : mode);
        return static_cast<bool>(stream_);
    }
    // A file the user may not write is not replaced behind his back either.
    if (exists && ::access(target_.c_str(), W_OK) != 0) return false;

    // For a target "out.det" in process 1234 the tries are "out.det.tmp1234", then
    // "out.det.tmp1234.1" up to ".99".
    const std::string stem = target_ + ".tmp" + std::to_string(::getpid());
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp_ = attempt == 0 ? stem : stem + "." + std::to_string(attempt);
        // On the list before it exists: an interrupt in between leaves nothing.
        slot_ = abort_add_temporary(temp_);
        if (slot_ < 0) break;
        // O_EXCL never takes over an existing file; only EEXIST moves on to the next suffix, and
        // any other error stops the search.
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) break;
        const int why = errno;
        abort_drop_temporary(slot_);
        slot_ = -1;
        if (why != EEXIST) break;
    }
    if (fd < 0) {
        temp_.clear();
        return false;
    }
    bool ok = true;
    if (exists) {
        // The new file keeps the permissions of the one it replaces.
        ::fchmod(fd, st.st_mode & 07777);
        if (from_existing) ok = copy_into(target_, fd);
    }
    // fdopen does not truncate, so after copy_into the stream continues at the end of the copied
    // contents.
    std::FILE* f = ok ? ::fdopen(fd, mode) : nullptr;
    if (!f) {
        ::close(fd);
        discard();
        return false;
    }
    stream_ = File(f);
    return true;
}

bool OutputFile::close() { return close_stream(stream_); }

bool OutputFile::commit() {
    bool ok = close();
    if (temp_.empty()) return ok;
    // The rename is tried only when the close succeeded; either failure removes the temporary.
    ok = ok && std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) ::unlink(temp_.c_str());
    abort_drop_temporary(slot_);
    slot_ = -1;
    temp_.clear();
    return ok;
}

void OutputFile::discard() {
    stream_.reset();
    if (temp_.empty()) return;
    ::unlink(temp_.c_str());
    abort_drop_temporary(slot_);
    slot_ = -1;
    temp_.clear();
}

void OutputFile::hand_on() {
    stream_.reset();
    if (temp_.empty()) return;
    // The entry keeps the abort slot, so an interrupt before take_handed_on still removes the
    // file.
    handed_on().push_back({name_, target_, std::move(temp_), slot_});
    temp_.clear();
    slot_ = -1;
}

OutputFile take_handed_on(const std::string& name) {
    OutputFile out;
    auto& list = handed_on();
    // Only the first entry with that final name is taken; the returned object has no stream, and
    // path() gives the temporary.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->name != name) continue;
        out.name_ = it->name;
        out.target_ = it->target;
        out.temp_ = it->temp;
        out.slot_ = it->slot;
        list.erase(it);
        break;
    }
    return out;
}

bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // When both exist, device and inode decide. Otherwise the normalized absolute paths are
    // compared, so "./rc.cir" and "rc.cir" match even when neither exists yet.
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec) && !ec;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
    if (ec) return false;
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !ec && pa == pb;
}

namespace {
std::vector<std::string>& run_inputs() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

// Kept as absolute paths: the run's directory is the one they were read in.
void note_run_input(const std::string& name) {
    std::error_code ec;
    std::string path = std::filesystem::absolute(name, ec).string();
    if (ec) path = name;
    // Duplicates are skipped by exact comparison of the absolute path strings.
    for (const std::string& known : run_inputs())
        if (known == path) return;
    run_inputs().push_back(path);
}

std::string run_input_named(const std::string& name) {
    for (const std::string& input : run_inputs())
        if (same_file(name, input)) return input;
    return {};
}

void discard_handed_on() {
    for (HandedOn& h : handed_on()) {
        ::unlink(h.temp.c_str());
        abort_drop_temporary(h.slot);
    }
    handed_on().clear();
}

}  // namespace tarvel
