/*
 * Maps on-foot actions to keys, with the choices kept in the preferences as key names. Reads go
 * through BoundKey, which falls back to the action's default, so callers get a usable key whatever
 * is stored. Bind relies on that as well: it compares the keys in effect, stored or default, to
 * find the action it must swap with.
 */
#include "game/controls/KeyBindings.h"

#include <string>

#include "game/persistence/Prefs.h"

namespace game {

using engine::KeyCode;

std::string_view KeyActionName(KeyAction action) {
    switch (action) {
        case KeyAction::Jump: return "Jump";
        case KeyAction::JetPack: return "JetPack";
        case KeyAction::Grenade: return "Grenade";
        case KeyAction::Reload: return "Reload";
        case KeyAction::Camera: return "Camera";
        case KeyAction::GetIn: return "GetIn";
        case KeyAction::Sniper: return "Sniper";
        // Count only sizes the action list; it has no name here and no default key in DefaultKey.
        case KeyAction::Count: break;
    }
    return "";
}

KeyCode DefaultKey(KeyAction action) {
    switch (action) {
        case KeyAction::Jump: return KeyCode::Space;
        case KeyAction::JetPack: return KeyCode::F;
        case KeyAction::Grenade: return KeyCode::G;
        case KeyAction::Reload: return KeyCode::R;
        case KeyAction::Camera: return KeyCode::V;
        case KeyAction::GetIn: return KeyCode::E;
        case KeyAction::Sniper: return KeyCode::Z;
        case KeyAction::Count: break;
    }
    return KeyCode::None;
}

bool IsBindableKey(KeyCode key) {
    switch (key) {
        case KeyCode::None: case KeyCode::Count: case KeyCode::Escape: case KeyCode::Back:
        case KeyCode::W: case KeyCode::A: case KeyCode::S: case KeyCode::D:
        case KeyCode::UpArrow: case KeyCode::DownArrow: case KeyCode::LeftArrow: case KeyCode::RightArrow:
            return false;
        default: break;
    }
    const int k = static_cast<int>(key);
    // The range test relies on Alpha1 to Alpha9 being consecutive in the enum.
    return !(k >= static_cast<int>(KeyCode::Alpha1) && k <= static_cast<int>(KeyCode::Alpha9));
}

namespace keybindings {
namespace {
// These names are the saved format: renaming an action in KeyActionName would orphan the key
// players stored for it.
std::string StoreKey(KeyAction action) { return "Key" + std::string(KeyActionName(action)); }
}  // namespace

KeyCode BoundKey(KeyAction action) {
    const std::string name = prefs::GetString(StoreKey(action));
    if (name.empty()) return DefaultKey(action);
    const KeyCode key = engine::KeyCodeFromName(name);
    // Stored text is checked again on reading, so a reserved key in the preferences cannot take
    // effect.
    return IsBindableKey(key) ? key : DefaultKey(action);
}

bool Bind(KeyAction action, KeyCode key) {
    if (!IsBindableKey(key) || action == KeyAction::Count) return false;
    // Read before anything is written, because the swap hands this key to the other action. From
    // the defaults, binding Reload to G gives Grenade the old R, then stores G for Reload.
    const KeyCode old = BoundKey(action);
    if (old == key) return true;
    prefs::Batch batch;
    for (KeyAction other : kKeyActions)
        if (other != action && BoundKey(other) == key) prefs::SetString(StoreKey(other), engine::KeyName(old));
    prefs::SetString(StoreKey(action), engine::KeyName(key));
    return true;
}

void ResetAll() {
    prefs::Batch batch;
    // Writes the defaults out as explicit values instead of removing the entries.
    for (KeyAction a : kKeyActions) prefs::SetString(StoreKey(a), engine::KeyName(DefaultKey(a)));
}

}  // namespace keybindings
}  // namespace game
