#pragma once
// A tiny logging seam: net/ never includes the engine's logger, the host program plugs one in.
#include <string>
#include <string_view>

namespace net {

enum class LogLevel { Trace = 0, Debug, Info, Warn, Error, Off };

class Logger {
public:
    virtual ~Logger() = default;
    virtual void Log(LogLevel level, std::string_view text) = 0;
};

// Forwards to a logger when there is one and the level passes; safe to hold a null logger.
class LogSink {
public:
    explicit LogSink(Logger* logger = nullptr, LogLevel min = LogLevel::Info) : logger_(logger), min_(min) {}
    bool Enabled(LogLevel level) const { return logger_ && level >= min_; }
    void operator()(LogLevel level, std::string_view text) const {
        if (Enabled(level)) logger_->Log(level, text);
    }
    void SetLevel(LogLevel level) { min_ = level; }

private:
    Logger* logger_;
    LogLevel min_;
};

// Text that came from a peer (room names, nicknames, template and call names, a server's reason),
// made safe for a one-line log: control characters, backslashes and bytes that are not UTF-8
// become escapes (\n, \\, \x1b, \u0085), so a name cannot start a forged line or move the
// terminal's cursor. Everything else passes unchanged.
std::string EscapeForLog(std::string_view text);

const char* LogLevelName(LogLevel level);
bool ParseLogLevel(std::string_view text, LogLevel& out);

}  // namespace net
