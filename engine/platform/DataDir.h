#pragma once
// Where the game keeps its files (settings store, logs, analytics) on this machine.
#include <string>

namespace engine {

// The --data-dir override when given; else $XDG_DATA_HOME/tumbletown (only when that is an
// absolute path, as the XDG rules ask); else $HOME/.local/share/tumbletown; else a
// "tumbletown-data" folder in the current directory.
std::string ResolveDataDir(const std::string& overrideDir);

// Creates the folder and its parents; true when it exists as a folder afterwards. On false,
// `error` says why.
bool EnsureDirectory(const std::string& path, std::string& error);

// One game (or one writing tool) at a time on a data folder: two of them would each save their
// own copy of the settings over the other's. The lock is an exclusive flock on
// "<dir>/tumbletown.lock", so the system drops it when the process ends however it ends (a kill
// included); the file stays, holding the process id of its last holder for the message.
class DataDirLock {
public:
    static constexpr const char* kFileName = "tumbletown.lock";

    enum class Status {
        Held,    // this process holds the folder
        InUse,   // another running process holds it
        Failed,  // no lock could be made (a read-only folder...): see message()
    };

    // Never blocks.
    static DataDirLock Acquire(const std::string& dir);

    DataDirLock(DataDirLock&& other) noexcept;
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;
    ~DataDirLock();

    Status status() const { return status_; }
    bool held() const { return status_ == Status::Held; }
    // InUse and Failed: one sentence saying what happened, naming the folder.
    const std::string& message() const { return message_; }

private:
    DataDirLock() = default;
    int fd_ = -1;
    Status status_ = Status::Failed;
    std::string message_;
};

}  // namespace engine
