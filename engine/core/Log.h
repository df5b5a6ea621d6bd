#pragma once
// The engine's log: levels, to stderr and to a file in the data directory, and a capture
// buffer that tests read. One Log per Context; nothing here is process-wide.
#include <fmt/core.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Trace = 0, Debug, Info, Warn, Error, Off };

// "trace", "debug", "info", "warn", "error", "off"; false for anything else.
bool ParseLogLevel(std::string_view text, LogLevel& out);
std::string_view LogLevelName(LogLevel level);

class Log {
public:
    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void SetLevel(LogLevel level) { level_ = level; }
    LogLevel level() const { return level_; }
    bool Enabled(LogLevel level) const { return level >= level_ && level_ != LogLevel::Off; }

    void SetStderr(bool on) { toStderr_ = on; }
    // Appends to the file; returns false (and keeps logging elsewhere) when it cannot be opened.
    bool OpenFile(const std::string& path);
    void CloseFile();

    void Write(LogLevel level, std::string_view message);

    template <class... A> void Trace(fmt::format_string<A...> f, A&&... a) { Emit(LogLevel::Trace, f, std::forward<A>(a)...); }
    template <class... A> void Debug(fmt::format_string<A...> f, A&&... a) { Emit(LogLevel::Debug, f, std::forward<A>(a)...); }
    template <class... A> void Info(fmt::format_string<A...> f, A&&... a) { Emit(LogLevel::Info, f, std::forward<A>(a)...); }
    template <class... A> void Warn(fmt::format_string<A...> f, A&&... a) { Emit(LogLevel::Warn, f, std::forward<A>(a)...); }
    template <class... A> void Error(fmt::format_string<A...> f, A&&... a) { Emit(LogLevel::Error, f, std::forward<A>(a)...); }

    // Tests: every line written while capturing is kept (level name + message), whatever the level.
    void StartCapture();
    std::vector<std::string> TakeCaptured();
    bool CapturedContains(std::string_view needle) const;

private:
    template <class... A> void Emit(LogLevel level, fmt::format_string<A...> f, A&&... a) {
        if (Enabled(level) || capturing_) Write(level, fmt::format(f, std::forward<A>(a)...));
    }

    struct File;
    LogLevel level_ = LogLevel::Info;
    bool toStderr_ = true;
    bool capturing_ = false;
    std::unique_ptr<File> file_;
    std::vector<std::string> captured_;
};

}  // namespace engine
