#pragma once
// A car's or motorbike's sounds, on every copy: the motor's loop (its pitch from the rpm, its
// volume from the throttle), the tyres' screech loop and a thud when it hits something hard.
// The owner reads its car model; the other copies have no running motor, so they work the rpm
// out from the streamed speed with a guessed gear, and the screech from how the car slides
// sideways as it is shown. Silent while the car sleeps with nobody in it, and once it crashed.
#include <deque>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"

namespace engine { class AudioSource; struct CarTuning; }

namespace game {

class CarController;

// Playback speed of the motor's loop: kIdlePitch at idle rising smoothly (fastest low down, as
// a motor sounds) to kRedlinePitch at the rev limit; rpm outside that range is held to it.
float EnginePitch(float rpm, float idleRpm, float redlineRpm);
// The rpm a motor would turn at `speed` (m/s, either sign): the lowest forward gear that keeps it
// under the shift-up point, as the automatic box would hold it; idle when standing.
float GuessRpm(const engine::CarTuning& tuning, float speed);
// The screech loop's volume for a screech amount 0..1 (0 below a faint slide).
float ScreechVolume(float amount);

class CarSounds : public engine::Component {
public:
    static constexpr float kIdlePitch = 0.6f;
    static constexpr float kRedlinePitch = 2.2f;
    static constexpr float kIdleVolume = 0.45f;     // the motor at idle; full throttle is 1
    static constexpr float kScreechFloor = 0.05f;
    static constexpr float kScreechMaxVolume = 0.8f;
    static constexpr float kMovingSpeed = 0.5f;     // m/s: a copy moving faster runs its motor
    static constexpr float kHitDeltaV = 6;          // m/s lost or turned within kHitWindow
    static constexpr float kHitWindow = 0.12f;
    static constexpr float kHitCooldown = 0.6f;
    static constexpr float kTeleportSpeed = 80;     // faster than this, the copy was placed, not driven
    static constexpr float kHearDistance = 12;

    static constexpr const char* kCarEngineClip = "car_engine";
    static constexpr const char* kMotoEngineClip = "moto_engine";
    static constexpr const char* kScreechClip = "tyre_screech";
    static constexpr const char* kHitClip = "car_crash";

    engine::Ref<engine::AudioSource> engineAudioSource;
    engine::Ref<engine::AudioSource> tyres;
    engine::Ref<engine::AudioSource> impacts;
    engine::ClipPtr engineClip, screechClip, hitClip;

    // What this copy heard last frame (tests, the end-of-run figures).
    bool engineRunning() const { return running_; }
    float rpm() const { return rpm_; }
    float load() const { return load_; }
    float screech() const { return screech_; }
    int hits() const { return hits_; }

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;

private:
    bool MotorShouldRun(const CarController& car) const;
    void Hit(float deltaV);
    engine::Ref<CarController> car_;
    engine::Vector3 lastPosition_;
    bool havePosition_ = false;
    float lastStreamed_ = 0;
    float lastStreamChange_ = 0;
    float streamLoad_ = 0;
    float sinceHit_ = kHitCooldown;
    bool running_ = false;
    float rpm_ = 0, load_ = 0, screech_ = 0;
    int hits_ = 0;
    struct Sample {
        float time;
        engine::Vector3 velocity;
    };
    std::deque<Sample> velocities_;
};

}  // namespace game
