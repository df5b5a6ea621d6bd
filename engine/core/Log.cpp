/*
 * Formats each message into one line and sends it to the capture buffer, stderr and an optional
 * file. The capture buffer is filled before the level check, so it also receives lines the outputs
 * drop. The file handle is owned by a small struct that closes it on destruction.
 */
#include "engine/core/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace engine {

struct Log::File {
    std::FILE* f = nullptr;
    ~File() { if (f) std::fclose(f); }
};

namespace {
// The order must match LogLevel, because both conversions use the enum value as the index.
constexpr std::string_view kNames[] = {"trace", "debug", "info", "warn", "error", "off"};

std::string Timestamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return fmt::format("{}.{:03d}", buf, static_cast<int>(ms));
}
}  // namespace

bool ParseLogLevel(std::string_view text, LogLevel& out) {
    for (int i = 0; i < 6; ++i) {
        if (text == kNames[i]) { out = static_cast<LogLevel>(i); return true; }
    }
    return false;
}

std::string_view LogLevelName(LogLevel level) { return kNames[static_cast<int>(level)]; }

Log::Log() = default;
Log::~Log() = default;

bool Log::OpenFile(const std::string& path) {
    auto file = std::make_unique<File>();
    file->f = std::fopen(path.c_str(), "a");
    if (!file->f) {
        Write(LogLevel::Warn, fmt::format("cannot open log file {}", path));
        return false;
    }
    // The old file is replaced only after the new one has opened, so a failed open leaves it in
    // use and the warning above can still reach it.
    file_ = std::move(file);
    return true;
}

void Log::CloseFile() { file_.reset(); }

void Log::Write(LogLevel level, std::string_view message) {
    if (capturing_) captured_.push_back(fmt::format("[{}] {}", LogLevelName(level), message));
    if (!Enabled(level)) return;
    std::string line = fmt::format("{} [{}] {}\n", Timestamp(), LogLevelName(level), message);
    if (toStderr_) std::fwrite(line.data(), 1, line.size(), stderr);
    if (file_ && file_->f) {
        std::fwrite(line.data(), 1, line.size(), file_->f);
        // Flushing after every line hands it to the system at once, so a later crash of the
        // process does not lose it.
        std::fflush(file_->f);
    }
}

void Log::StartCapture() { capturing_ = true; captured_.clear(); }

// Swapping empties the buffer but leaves capturing on, so later lines start a new batch.
std::vector<std::string> Log::TakeCaptured() {
    std::vector<std::string> out;
    out.swap(captured_);
    return out;
}

bool Log::CapturedContains(std::string_view needle) const {
    for (const auto& line : captured_)
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace engine
