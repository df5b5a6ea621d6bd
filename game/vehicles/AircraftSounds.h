#pragma once
// The helicopter's rotor and the plane's propeller, on every copy: one looped emitter and the
// spinning part. The rotor runs while somebody sits in the helicopter, its beat rising with the
// lift input (engine-up) and falling when it sinks; the propeller runs while the engine has
// power (or somebody sits in the plane), its pitch and loudness following the power. Copies take
// the lift and the power from the owner's stream. A wreck is silent.
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine { class AudioSource; class Transform; }

namespace game {

class HelicopterController;
class PlaneController;

// The rotor's playback speed and loudness for a lift input of -1..1.
float RotorPitch(float lift);
float RotorVolume(float lift);
// The propeller's for an engine power of 0..1.
float PropellerPitch(float power);
float PropellerVolume(float power);

class AircraftSounds : public engine::Component {
public:
    static constexpr const char* kRotorClip = "heli_rotor";
    static constexpr const char* kPropellerClip = "plane_engine";
    static constexpr float kHearDistance = 60;
    static constexpr float kIdlePower = 0.02f;     // a plane's engine below this is off
    static constexpr float kRotorSpinRate = 1500;  // degrees a second at full run
    static constexpr float kPropSpinRate = 2400;

    engine::Ref<engine::AudioSource> source;
    engine::ClipPtr clip;
    // The part that spins (the main rotor or the propeller) and the axis it spins about, local.
    engine::Ref<engine::Transform> spinner;
    bool spinAboutForward = false;

    bool running() const { return running_; }
    float pitch() const { return pitch_; }
    float volume() const { return volume_; }

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;

private:
    engine::Ref<HelicopterController> heli_;
    engine::Ref<PlaneController> plane_;
    bool running_ = false;
    float pitch_ = 1, volume_ = 0, spin_ = 0, runUp_ = 0;
};

}  // namespace game
