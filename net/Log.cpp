#include "net/Log.h"

namespace net {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Trace: return "trace";
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warn: return "warn";
        case LogLevel::Error: return "error";
        case LogLevel::Off: return "off";
    }
    return "?";
}

bool ParseLogLevel(std::string_view text, LogLevel& out) {
    for (int i = 0; i <= static_cast<int>(LogLevel::Off); ++i) {
        auto level = static_cast<LogLevel>(i);
        if (text == LogLevelName(level)) {
            out = level;
            return true;
        }
    }
    return false;
}

}  // namespace net
