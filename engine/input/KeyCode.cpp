/*
 * Translates between key names and KeyCode values in both directions. Letters, digits and function
 * keys are computed as offsets from the first code of their run, so those runs must stay
 * contiguous and in order in the enum. All other keys go through one table that both directions
 * search from the top.
 */
#include "engine/input/KeyCode.h"

#include <array>
#include <cctype>
#include <string>

namespace engine {
namespace {

struct Named {
    KeyCode key;
    std::string_view name;
};

// Order matters where a key has several names: KeyName returns the first match, so "Return" must
// stay ahead of "Enter", while KeyCodeFromName accepts either.
constexpr std::array kNames = {
    Named{KeyCode::Space, "Space"},         Named{KeyCode::Return, "Return"},       Named{KeyCode::Return, "Enter"},
    Named{KeyCode::Escape, "Escape"},       Named{KeyCode::Escape, "Esc"},          Named{KeyCode::Tab, "Tab"},
    Named{KeyCode::Backspace, "Backspace"}, Named{KeyCode::Delete, "Delete"},       Named{KeyCode::LeftShift, "LeftShift"},
    Named{KeyCode::LeftShift, "Shift"},     Named{KeyCode::RightShift, "RightShift"}, Named{KeyCode::LeftControl, "LeftControl"},
    Named{KeyCode::LeftControl, "Ctrl"},    Named{KeyCode::RightControl, "RightControl"}, Named{KeyCode::LeftAlt, "LeftAlt"},
    Named{KeyCode::LeftAlt, "Alt"},         Named{KeyCode::RightAlt, "RightAlt"},   Named{KeyCode::UpArrow, "UpArrow"},
    Named{KeyCode::UpArrow, "Up"},          Named{KeyCode::DownArrow, "DownArrow"}, Named{KeyCode::DownArrow, "Down"},
    Named{KeyCode::LeftArrow, "LeftArrow"}, Named{KeyCode::LeftArrow, "Left"},      Named{KeyCode::RightArrow, "RightArrow"},
    Named{KeyCode::RightArrow, "Right"},   Named{KeyCode::Back, "Back"},
};

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

KeyCode KeyCodeFromName(std::string_view name) {
    if (name.size() == 1) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (c >= 'A' && c <= 'Z') return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c - 'A'));
        if (c >= '0' && c <= '9') return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (c - '0'));
    }
    if (name.size() == 6 && SameName(name.substr(0, 5), "Alpha") && name[5] >= '0' && name[5] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[5] - '0'));
    // Short names starting with F are settled here and never reach the table, so a table name such
    // as "Fn" could not be found. "F12" builds n = 1, then 1 * 10 + 2 = 12, and gives F1 + 11;
    // "F0" and "F13" give None.
    if ((name.size() == 2 || name.size() == 3) && (name[0] == 'F' || name[0] == 'f')) {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return KeyCode::None;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
        return KeyCode::None;
    }
    for (auto& n : kNames)
        if (SameName(n.name, name)) return n.key;
    return KeyCode::None;
}

// The views point into string literals, so they stay valid after the return. A code with no name,
// KeyCode::None included, gives "None", which KeyCodeFromName turns back into KeyCode::None.
std::string_view KeyName(KeyCode key) {
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr std::string_view digits = "0123456789";
    int k = static_cast<int>(key);
    if (key >= KeyCode::A && key <= KeyCode::Z) return letters.substr(k - static_cast<int>(KeyCode::A), 1);
    if (key >= KeyCode::Alpha0 && key <= KeyCode::Alpha9) return digits.substr(k - static_cast<int>(KeyCode::Alpha0), 1);
    constexpr std::array<std::string_view, 12> fkeys = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    if (key >= KeyCode::F1 && key <= KeyCode::F12) return fkeys[k - static_cast<int>(KeyCode::F1)];
    for (auto& n : kNames)
        if (n.key == key) return n.name;
    return "None";
}

}  // namespace engine
