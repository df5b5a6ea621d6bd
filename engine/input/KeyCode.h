#pragma once
// Keys by code, with the names scripts and settings use ("W", "Space", "LeftArrow").
#include <cstdint>
#include <string_view>

namespace engine {

enum class KeyCode : uint16_t {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Return, Escape, Tab, Backspace, Delete,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Back,  // a phone's back key
    Count
};

// Case-insensitive; "Up"/"UpArrow", "Enter"/"Return", "0"/"Alpha0" and the like. None if unknown.
KeyCode KeyCodeFromName(std::string_view name);
std::string_view KeyName(KeyCode key);

}  // namespace engine
