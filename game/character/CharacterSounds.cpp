#include "game/character/CharacterSounds.h"

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "game/character/CharacterMotor.h"

namespace game {

namespace {

engine::AudioSource* AddEmitter(engine::GameObject& go) {
    auto* s = go.AddComponent<engine::AudioSource>();
    s->spatialBlend = 1;
    s->minDistance = 2;
    s->maxDistance = 40;
    return s;
}

}  // namespace

void CharacterSounds::Awake() {
    const engine::ClipLibrary& clips = engine::AudioSystem::Of(context()).clips();
    if (!jumpClip) jumpClip = clips.Find(kJumpClip);
    if (!landClip) landClip = clips.Find(kLandClip);
    if (!stepClip) stepClip = clips.Find(kStepClip);
    if (!deathClip) deathClip = clips.Find(kDeathClip);
    if (!bonusSounds.lifeHeart) bonusSounds.lifeHeart = clips.Find(kLifeClip);
    if (!bonusSounds.ammo) bonusSounds.ammo = clips.Find(kAmmoClip);
    if (!voice) voice = AddEmitter(gameObject());
    if (!feet) feet = AddEmitter(gameObject());
    if (!BonusAudioSource) BonusAudioSource = AddEmitter(gameObject());
    lastPosition_ = transform().position();
}

void CharacterSounds::Start() {
    motor_ = GetComponent<CharacterMotor>();
    if (CharacterMotor* m = motor_.get()) crashed_ = m->PlayerCrashed.Subscribe([this](CharacterMotor*) { PlayDeath(); });
}

void CharacterSounds::OnDestroy() {
    if (CharacterMotor* m = motor_.get()) m->PlayerCrashed.Unsubscribe(crashed_);
}

void CharacterSounds::Play(engine::AudioSource* source, const engine::ClipPtr& clip, float pitch) {
    if (!source || !clip) return;
    source->pitch = pitch;  // the source's pitch plays its one-shots too
    source->PlayOneShot(clip);
}

void CharacterSounds::PlayJump() { Play(voice.get(), jumpClip); }
void CharacterSounds::PlayLanding() { Play(voice.get(), landClip); }
void CharacterSounds::PlayLifeHeart() { Play(BonusAudioSource.get(), bonusSounds.lifeHeart); }
void CharacterSounds::PlayAmmo() { Play(BonusAudioSource.get(), bonusSounds.ammo); }
void CharacterSounds::PlayDeath() { Play(voice.get(), deathClip); }

void CharacterSounds::Update() {
    // Every copy hears its own character walk: the speed comes from how far it moved, which is
    // the same on the owner and on the copies that replay its states.
    const engine::Vector3 pos = transform().position();
    const float dt = context().time().deltaTime;
    engine::Vector3 moved = pos - lastPosition_;
    lastPosition_ = pos;
    CharacterMotor* m = motor_.get();
    if (!m || dt <= 0) return;
    const float vertical = moved.y / dt;
    moved.y = 0;
    const float speed = moved.magnitude() / dt;
    const bool grounded = m->isMine() ? m->IsGrounded() : std::abs(vertical) < 1.0f;
    if (!m->IsAlive() || !grounded || speed < kMinStepSpeed || m->isInCar) {
        sinceStep_ = kStepInterval;  // the first step lands as soon as it walks again
        return;
    }
    sinceStep_ += dt;
    if (sinceStep_ < kStepInterval) return;
    sinceStep_ = 0;
    // Left and right feet a little apart in pitch, so a walk is not one sound repeated.
    Play(feet.get(), stepClip, (steps_++ % 2) ? 0.92f : 1.06f);
}

}  // namespace game
