#pragma once
// The interface's click: plays a library clip on every press of a button or toggle.
#include <string>

namespace engine {

class Context;

inline constexpr const char* kUiClickClip = "ui_click";

// Idempotent; a later call changes the clip.
void EnableUiClickSound(Context& context, std::string clipName = kUiClickClip);
void DisableUiClickSound(Context& context);

}  // namespace engine
