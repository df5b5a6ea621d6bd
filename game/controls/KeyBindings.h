#pragma once
// The desktop keys of the on-foot actions, one stored key name per action ("Key" + the action's
// name, e.g. "KeyJump" = "Space"). Walking stays on W A S D and the arrows, the weapons on 1 to 9.
#include <array>
#include <string_view>

#include "engine/input/KeyCode.h"

namespace game {

enum class KeyAction : int { Jump, JetPack, Grenade, Reload, Camera, GetIn, Sniper, Count };

inline constexpr std::array<KeyAction, static_cast<size_t>(KeyAction::Count)> kKeyActions{
    KeyAction::Jump, KeyAction::JetPack, KeyAction::Grenade, KeyAction::Reload,
    KeyAction::Camera, KeyAction::GetIn, KeyAction::Sniper};

std::string_view KeyActionName(KeyAction action);
engine::KeyCode DefaultKey(KeyAction action);

// A key the game keeps for itself cannot be bound: Escape and the back key (pause, back), the
// walking keys and the weapon numbers.
bool IsBindableKey(engine::KeyCode key);

namespace keybindings {
// The stored key, or the default when none (or an unknown or reserved name) is stored.
engine::KeyCode BoundKey(KeyAction action);
// Binds `key` to `action`; the action that had the key takes this action's old key, so two
// actions never share one. False (nothing stored) for a key that cannot be bound.
bool Bind(KeyAction action, engine::KeyCode key);
// Every action back to its default key.
void ResetAll();
}  // namespace keybindings

}  // namespace game
