/*
 * Picks the folder for the game's files, creates it, and guards it with a file lock so that one
 * holder uses it at a time. The folder has to exist before DataDirLock::Acquire, which creates the
 * lock file but not its parents. Acquire reports its outcome through the returned object's status
 * and message; that object owns the open descriptor, and the lock lasts as long as it does.
 */
#include "engine/platform/DataDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace engine {

namespace fs = std::filesystem;

namespace {
constexpr const char* kAppFolder = "tumbletown";
constexpr const char* kLocalFallback = "tumbletown-data";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to the caller, and both fall through to the
    // next choice.
    return value ? value : "";
}
}  // namespace

std::string ResolveDataDir(const std::string& overrideDir) {
    if (!overrideDir.empty()) return overrideDir;
    std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return (fs::path(xdg) / kAppFolder).string();
    std::string home = Env("HOME");
    if (!home.empty()) return (fs::path(home) / ".local" / "share" / kAppFolder).string();
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return kLocalFallback;  // the current folder is gone; a relative name is the best left
    return (cwd / kLocalFallback).string();
}

bool EnsureDirectory(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "empty folder name";
        return false;
    }
    std::error_code ec;
    // A folder that already exists is not an error here, so repeated calls succeed.
    fs::create_directories(path, ec);
    if (ec) {
        error = "cannot create folder " + path + ": " + ec.message();
        return false;
    }
    if (!fs::is_directory(path, ec)) {
        error = path + " exists but is not a folder";
        return false;
    }
    return true;
}

namespace {
// The process id the holder wrote, as text; empty when there is none.
std::string ReadHolder(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    std::string text = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Anything but digits counts as no holder, so stray file content never reaches the message.
    for (char c : text)
        if (c < '0' || c > '9') return {};
    return text;
}
}  // namespace

DataDirLock DataDirLock::Acquire(const std::string& dir) {
    DataDirLock lock;
    const std::string path = (fs::path(dir) / kFileName).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A folder we may not write to can still hold a lock file from before; flock needs no write.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        lock.message_ = "cannot make the lock file " + path + ": " + std::strerror(errno);
        return lock;
    }
    // LOCK_NB makes a taken lock fail at once with EWOULDBLOCK instead of waiting. The lock
    // belongs to this open of the file, so a second Acquire in the same process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since later calls may overwrite errno.
        const int err = errno;
        if (err == EWOULDBLOCK) {
            std::string holder = ReadHolder(fd);
            lock.status_ = Status::InUse;
            lock.message_ = "the data folder " + dir + " is in use by another running game" +
                            (holder.empty() ? std::string() : " (process " + holder + ")");
        } else {
            lock.message_ = "cannot lock " + path + ": " + std::strerror(err);
        }
        ::close(fd);
        return lock;
    }
    lock.fd_ = fd;
    lock.status_ = Status::Held;
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied before writing, or a shorter id would leave old digits behind: "77" over "12345"
    // would read as 77, a line break, then 45. On a read-only descriptor this fails and the id is
    // not written, but the lock is still held.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return lock;
}

DataDirLock::DataDirLock(DataDirLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_), message_(std::move(other.message_)) {
    // The source no longer has a descriptor, so it must stop reporting Held.
    other.status_ = Status::Failed;
}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
    if (this != &other) {
        // Releases the lock this object held before taking over the other's.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        status_ = std::exchange(other.status_, Status::Failed);
        message_ = std::move(other.message_);
    }
    return *this;
}

// Closing the descriptor drops the lock.
DataDirLock::~DataDirLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
