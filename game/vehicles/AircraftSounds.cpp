/*
 * Turns an aircraft's shown lift or engine power into the pitch and volume of one looped emitter
 * and the turning of its spinner. Awake settles the emitter and Start picks the controller and the
 * clip. LateUpdate then reads that controller, eases pitch_ and volume_ toward their targets and
 * plays or stops the source when the running state changes. The spinner follows runUp_, which
 * eases more slowly, so the blades still turn after the sound has stopped.
 */
#include "game/vehicles/AircraftSounds.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/vehicles/HelicopterController.h"
#include "game/vehicles/PlaneController.h"

namespace game {

namespace {
// NaN and infinity both give lo, so a bad lift sounds like -1 and never reaches the emitter.
float Clamp(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }
// After tau seconds about 37% of the gap is left at any frame rate, and a long frame cannot
// overshoot the target.
float Glide(float value, float target, float tau, float dt) {
    if (dt <= 0) return value;
    return target + (value - target) * std::exp(-dt / tau);
}
}  // namespace

float RotorPitch(float lift) { return 1 + 0.18f * Clamp(lift, -1, 1); }
float RotorVolume(float lift) { return 0.75f + 0.25f * Clamp(lift, -1, 1); }
float PropellerPitch(float power) { return 0.7f + 0.8f * Clamp(power, 0, 1); }
float PropellerVolume(float power) { return 0.35f + 0.65f * Clamp(power, 0, 1); }

void AircraftSounds::Awake() {
    if (!source) {
        auto* s = gameObject().AddComponent<engine::AudioSource>();
        s->spatialBlend = 1;
        s->minDistance = 8;
        s->maxDistance = kHearDistance;
        s->rolloff = engine::AudioRolloff::Linear;
        source = s;
    }
    source->loop = true;
}

void AircraftSounds::Start() {
    heli_ = GetComponent<HelicopterController>();
    plane_ = GetComponent<PlaneController>();
    if (!clip) clip = engine::AudioSystem::Of(context()).clips().Find(heli_ ? kRotorClip : kPropellerClip);
    if (engine::AudioSource* s = source.get()) s->clip = clip;
}

void AircraftSounds::LateUpdate() {
    const float dt = context().time().deltaTime;
    bool run = false;
    float pitch = 1, volume = 0;
    if (const HelicopterController* h = heli_.get()) {
        run = h->Alive() && h->isBusyByPlayer;
        pitch = RotorPitch(h->shownLift());
        volume = RotorVolume(h->shownLift());
    } else if (const PlaneController* p = plane_.get()) {
        const float power = p->shownPower();
        run = p->Alive() && (p->isBusyByPlayer || power > kIdlePower);
        pitch = PropellerPitch(power);
        volume = PropellerVolume(power);
    }
    // From standstill the pitch is set outright, so a start does not glide in from the pitch of
    // the last run.
    pitch_ = running_ ? Glide(pitch_, pitch, 0.25f, dt) : pitch;
    volume_ = Glide(volume_, run ? volume : 0, 0.2f, dt);
    if (engine::AudioSource* s = source.get()) {
        s->pitch = pitch_;
        s->volume = volume_;
        if (run && !running_ && s->clip) s->Play();
        if (!run && running_) s->Stop();
    }
    running_ = run;
    // The blades run up over a second or two and run down more slowly.
    runUp_ = Glide(runUp_, run ? pitch_ : 0.0f, run ? 0.6f : 1.5f, dt);
    if (engine::Transform* t = spinner.get()) {
        const float rate = spinAboutForward ? kPropSpinRate : kRotorSpinRate;
        // Wrapped so the angle stays small and precise. A rotor at runUp_ 1 turns 1500 / 60 = 25
        // degrees in a 1/60 s frame.
        spin_ = std::fmod(spin_ + rate * runUp_ * dt, 360.0f);
        t->SetLocalRotation(spinAboutForward ? engine::Quaternion::Euler(0, 0, spin_) : engine::Quaternion::Euler(0, spin_, 0));
    }
}

}  // namespace game
