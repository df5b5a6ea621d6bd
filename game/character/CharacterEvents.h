#pragma once
// What the characters tell the rest of the game, one set per context: the match controller, the
// game window, the health bar and the cameras subscribe, and the character knows none of them.
// Each is raised on the copy where the change happens; "own" ones only on the owner's copy.
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Vector3.h"
#include "game/core/GameTypes.h"

namespace engine {
class Context;
class Transform;
}  // namespace engine

namespace game {

class CharacterMotor;

struct CharacterEvents {
    // Own: the character has started (its loadout applied).
    engine::Event<CharacterMotor*> Started;
    // Own: the hit points it shows changed (after damage, a heal or a respawn).
    engine::Event<CharacterMotor*, float> HitPointsChanged;
    // Own: it took damage, dead or not, from the view id (0: nothing networked).
    engine::Event<CharacterMotor*, int> Damaged;
    // Every copy: it died; the killer is null for a fall or an unknown source.
    engine::Event<CharacterMotor*, CharacterMotor*> Died;
    // Own: look at the killer for a while, then stop (before the respawn).
    engine::Event<CharacterMotor*, engine::Transform*> KillerViewBegins;
    engine::Event<CharacterMotor*> KillerViewEnds;
    // It left pause mode on foot (the first-person camera takes it again).
    engine::Event<CharacterMotor*> BackFromPause;
    // The character made a frag; the match counts it for the team.
    engine::Event<CharacterMotor*, TeamID> FragMade;
    // Another member's character has its loadout; a character is going away.
    engine::Event<CharacterMotor*> OtherPlayerConnected;
    engine::Event<CharacterMotor*> Leaving;
    // A victim's copy here credits its killer (by view id) with the kill.
    engine::Event<int> KillCredited;
    // Every copy: the character's current weapon changed (the models and the weapon button follow it).
    engine::Event<CharacterMotor*, const std::string&> WeaponChanged;
    // Every copy: one push of the current weapon (flash, shells, sound, the shot counter).
    engine::Event<CharacterMotor*, const std::string&> WeaponFired;
    // Every copy: the weapon is put away (death, grenade throw, a vehicle) or taken out again.
    engine::Event<CharacterMotor*, bool> WeaponHidden;
    // Own: a reload began or ended, and the magazine / reserve after a change (the HUD's counter).
    engine::Event<CharacterMotor*, const std::string&> WeaponReloadStarted;
    engine::Event<CharacterMotor*, const std::string&> WeaponReloaded;
    engine::Event<CharacterMotor*, int, int> AmmoChanged;
    // Every copy: its grenade left the hand here, flying along dir (the weapons throw it).
    engine::Event<CharacterMotor*, engine::Vector3, engine::Vector3> GrenadeReleased;
};

CharacterEvents& GetCharacterEvents(engine::Context& ctx);

}  // namespace game
