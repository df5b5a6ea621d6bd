/*
 * Makes arbitrary bytes readable in a log and converts log levels to and from their names.
 * EscapeForLog walks the text and asks Utf8Length about bytes from 0x80 up; printable ASCII and
 * well-formed sequences pass, while control characters and broken bytes become visible escapes.
 * ParseLogLevel searches through LogLevelName, so the spellings live in one place.
 */
#include "net/Log.h"

#include <cstdint>

namespace net {

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0.
size_t Utf8Length(std::string_view s, size_t i) {
    // Plain char may be signed, which would make the comparisons with 0xC2 and above fail.
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t c = b(i);
    size_t n = 0;
    uint32_t cp = 0;
    // 0xC0 and 0xC1 could only start overlong forms, so they are left out.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not text.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string EscapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            // Doubling the backslash keeps a literal \n in the text distinct from an escaped
            // newline.
            if (c == '\\') out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            default: break;
        }
        const size_t n = c >= 0x80 ? Utf8Length(text, i) : 0;
        if (n == 0) {
            // A C0 control, DEL, or a byte that starts no valid sequence.
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            // Only one byte is consumed, so the following ones are judged afresh: E2 82 41 becomes
            // \xe2\x82A.
            ++i;
            continue;
        }
        // C1 controls (U+0080..U+009F) move terminals as much as C0 ones do.
        if (n == 2 && c == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
            const auto low = static_cast<uint8_t>(text[i + 1]);
            out += "\\u00";
            out += kHex[low >> 4];
            out += kHex[low & 0xF];
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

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

// Matches the exact lowercase name and leaves out untouched on failure. The loop relies on the
// levels running without gaps from 0 to Off.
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
