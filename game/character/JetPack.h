#pragma once
// The jetpack on the character's back. The local controls start and stop the flight; while it
// runs the owner's character climbs at a steady speed (its motor holds the vertical speed, and
// gravity is off while it flies). Every
// copy shows the flames and plays the engine loop between the start and stop calls.
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine { class AudioSource; class GameObject; }

namespace game {

class CharacterMotor;

class JetPack : public engine::Component {
public:
    static constexpr float kClimbSpeed = 8.95f;  // units per second, for as long as it is held
    static constexpr const char* kEngineClip = "jetpack";

    // The flames: objects shown while the engine runs (a particle system on one plays too).
    std::vector<engine::Ref<engine::GameObject>> jetFlames;
    engine::Ref<CharacterMotor> myPlayer;  // found among the parents at creation
    engine::Ref<engine::AudioSource> engineSound;

    // From the local controls.
    void StartFlight();
    void StopFlight();
    // From the character, on every copy.
    void StartEngine();
    void StopEngine();

    bool isRunning() const { return isRunning_; }
    bool engineOn() const { return engineOn_; }

protected:
    void Awake() override;

private:
    bool isRunning_ = false;
    bool engineOn_ = false;
};

}  // namespace game
