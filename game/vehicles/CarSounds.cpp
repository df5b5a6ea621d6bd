#include "game/vehicles/CarSounds.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/CarModel.h"
#include "engine/physics/CarTuning.h"
#include "engine/physics/Rigidbody.h"
#include "game/vehicles/CarController.h"

namespace game {

namespace {

constexpr float kTwoPi = 6.2831853f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Moves `value` toward `target` with time constant `tau`, whatever the frame length.
float Glide(float value, float target, float tau, float dt) {
    if (dt <= 0) return value;
    return target + (value - target) * std::exp(-dt / tau);
}

engine::AudioSource* AddEmitter(engine::GameObject& go) {
    auto* s = go.AddComponent<engine::AudioSource>();
    s->spatialBlend = 1;
    s->minDistance = 4;
    s->maxDistance = CarSounds::kHearDistance;
    s->rolloff = engine::AudioRolloff::Linear;
    return s;
}

float DrivenRadius(const engine::CarTuning& t) {
    float radius = 0;
    int driven = 0;
    for (const engine::CarWheelTuning& w : t.wheels)
        if (w.driven) {
            radius += w.radius;
            ++driven;
        }
    return driven && radius > 0 ? radius / static_cast<float>(driven) : 0.35f;
}

}  // namespace

float EnginePitch(float rpm, float idleRpm, float redlineRpm) {
    if (!std::isfinite(rpm) || !(redlineRpm > idleRpm)) return CarSounds::kIdlePitch;
    const float x = Clamp01((rpm - idleRpm) / (redlineRpm - idleRpm));
    // Rises fastest off idle and flattens toward the limit; smooth and never falls.
    const float shaped = x * (1.6f - 0.6f * x);
    return CarSounds::kIdlePitch + (CarSounds::kRedlinePitch - CarSounds::kIdlePitch) * shaped;
}

float GuessRpm(const engine::CarTuning& t, float speed) {
    if (!std::isfinite(speed) || t.gearRatios.empty()) return t.idleRpm;
    const float wheelRpm = std::fabs(speed) / DrivenRadius(t) * 60.0f / kTwoPi;
    float rpm = wheelRpm * t.gearRatios.back() * t.finalDrive;
    for (float ratio : t.gearRatios) {
        const float inGear = wheelRpm * ratio * t.finalDrive;
        if (inGear <= t.shiftUpRpm) {
            rpm = inGear;
            break;
        }
    }
    return std::clamp(rpm, t.idleRpm, t.redlineRpm);
}

float ScreechVolume(float amount) {
    if (!std::isfinite(amount) || amount <= CarSounds::kScreechFloor) return 0;
    const float x = Clamp01((amount - CarSounds::kScreechFloor) / (1 - CarSounds::kScreechFloor));
    return CarSounds::kScreechMaxVolume * x;
}

void CarSounds::Awake() {
    const engine::ClipLibrary& clips = engine::AudioSystem::Of(context()).clips();
    if (!screechClip) screechClip = clips.Find(kScreechClip);
    if (!hitClip) hitClip = clips.Find(kHitClip);
    if (!engineAudioSource) engineAudioSource = AddEmitter(gameObject());
    if (!tyres) tyres = AddEmitter(gameObject());
    if (!impacts) impacts = AddEmitter(gameObject());
    engineAudioSource->loop = true;
    tyres->loop = true;
    tyres->clip = screechClip;
}

void CarSounds::Start() {
    car_ = GetComponent<CarController>();
    if (!engineClip) {
        const bool moto = car_ && car_->vehicleType == VehicleType::Moto;
        engineClip = engine::AudioSystem::Of(context()).clips().Find(moto ? kMotoEngineClip : kCarEngineClip);
    }
    if (engine::AudioSource* e = engineAudioSource.get()) e->clip = engineClip;
}

bool CarSounds::MotorShouldRun(const CarController& car) const {
    if (!car.Alive()) return false;
    // The owner's motor runs exactly while its physics does (it sleeps a while after the driver
    // leaves); a copy runs it while somebody drives or the stream says it moves.
    if (car.IsMine()) return car.physicsOn();
    const CarCloneAssist* clone = car.carCloneAssist.get();
    return car.isBusyByPlayer || (clone && std::fabs(clone->SignedSpeed()) > kMovingSpeed);
}

void CarSounds::Hit(float deltaV) {
    ++hits_;
    sinceHit_ = 0;
    if (engine::AudioSource* s = impacts.get(); s && hitClip) {
        s->pitch = 1;
        s->PlayOneShot(hitClip, Clamp01(0.4f + deltaV / 20));
    }
}

void CarSounds::LateUpdate() {
    CarController* car = car_.get();
    if (!car) return;
    const engine::Time& time = context().time();
    const float dt = time.deltaTime;
    const float now = static_cast<float>(time.time);
    engine::CarModel* model = car->vp.get();
    const CarCloneAssist* clone = car->carCloneAssist.get();
    const bool simulated = car->IsMine() && car->physicsOn() && model;

    // How the car moves as this copy shows it: the body's own velocity where it is simulated
    // (frames and physics steps need not line up), else the shown motion.
    const engine::Vector3 pos = transform().position();
    engine::Vector3 velocity{};
    bool placed = !havePosition_;
    if (simulated) {
        if (const auto* rb = GetComponent<engine::Rigidbody>()) velocity = rb->velocity();
    } else if (havePosition_ && dt > 0) {
        velocity = (pos - lastPosition_) * (1 / dt);
    }
    lastPosition_ = pos;
    havePosition_ = true;
    if (!std::isfinite(velocity.magnitude()) || velocity.magnitude() > kTeleportSpeed) placed = true;
    if (placed || car->heldForEditing) {
        velocities_.clear();
        velocity = {};
    }

    // A hard hit: the motion lost or turned a lot of speed within a few hundredths of a second.
    sinceHit_ += dt;
    if (!placed && dt > 0 && car->Alive()) {
        velocities_.push_back({now, velocity});
        while (velocities_.size() > 1 && now - velocities_.front().time > kHitWindow) velocities_.pop_front();
        const float deltaV = (velocity - velocities_.front().velocity).magnitude();
        if (deltaV > kHitDeltaV && sinceHit_ >= kHitCooldown) {
            context().log().Debug("car {}: a hit at {:.2f} s, {:.1f} m/s lost or turned at {:.1f} m/s", car->VehicleViewId(), now, deltaV,
                                  velocity.magnitude());
            Hit(deltaV);
            velocities_.clear();
        }
    }

    // The motor.
    const bool run = MotorShouldRun(*car);
    float targetRpm = model ? model->tuning().idleRpm : 900;
    float targetLoad = 0;
    if (model && simulated) {
        targetRpm = model->rpm();
        targetLoad = model->reversing() ? model->brake() : std::max(model->throttle(), 0.0f);
    } else if (model) {
        const float streamed = clone ? std::fabs(clone->SignedSpeed()) : velocity.magnitude();
        targetRpm = GuessRpm(model->tuning(), streamed);
        // Gaining speed means the throttle is down; a driven car that holds its speed still pulls.
        // The speed changes only when a state arrives, so it is compared from state to state.
        if (streamed != lastStreamed_) {
            const float gain = (streamed - lastStreamed_) / std::max(now - lastStreamChange_, 1e-3f);
            streamLoad_ = gain > 0.5f ? 1.0f : (car->isBusyByPlayer && streamed > kMovingSpeed ? 0.3f : 0.0f);
            lastStreamed_ = streamed;
            lastStreamChange_ = now;
        } else if (now - lastStreamChange_ > 0.5f) {
            streamLoad_ = 0;  // no news: standing, or the stream stopped
        }
        targetLoad = streamLoad_;
    }
    if (!run) {
        rpm_ = model ? model->tuning().idleRpm : 0;
        load_ = 0;
    } else {
        rpm_ = running_ ? Glide(rpm_, targetRpm, 0.06f, dt) : targetRpm;
        load_ = Glide(load_, targetLoad, 0.15f, dt);
    }
    if (engine::AudioSource* e = engineAudioSource.get()) {
        const float idle = model ? model->tuning().idleRpm : 900;
        const float redline = model ? model->tuning().redlineRpm : 6500;
        e->pitch = EnginePitch(rpm_, idle, redline);
        e->volume = kIdleVolume + (1 - kIdleVolume) * load_;
        if (run && !running_ && e->clip) e->Play();
        if (!run && running_) e->Stop();
    }
    running_ = run;

    // The tyres.
    float amount = 0;
    if (simulated) {
        amount = model->screech();
    } else if (run) {
        // Sliding sideways as shown: the part of the motion across the car's heading.
        engine::Vector3 flat{velocity.x, 0, velocity.z};
        engine::Vector3 fwd = transform().forward();
        fwd.y = 0;
        const float across = (flat - fwd * (engine::Vector3::Dot(flat, fwd) / std::max(fwd.sqrMagnitude(), 1e-6f))).magnitude();
        amount = Clamp01((across - 1.5f) / 5);
    }
    screech_ = run ? Glide(screech_, amount, 0.05f, dt) : 0;
    if (engine::AudioSource* s = tyres.get()) {
        const float v = ScreechVolume(screech_);
        s->volume = v;
        const bool playing = s->isPlaying();
        if (v > 0 && !playing && s->clip) s->Play();
        if (v <= 0 && playing) s->Stop();
    }
}

}  // namespace game
