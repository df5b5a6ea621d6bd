#pragma once
// The character's own sounds, on every copy: jumps, landings, footsteps while it walks on the
// ground, the pickup sounds and its death. The character's steps call the Play operations; the
// footsteps and the death follow the character by themselves.
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"

namespace engine { class AudioSource; }

namespace game {

class CharacterMotor;

struct BonusSounds {
    engine::ClipPtr lifeHeart;
    engine::ClipPtr ammo;
};

class CharacterSounds : public engine::Component {
public:
    static constexpr float kStepInterval = 0.34f;   // seconds between footsteps at a run
    static constexpr float kMinStepSpeed = 1.0f;    // slower than this (m/s) is standing

    // Clip names in the sound table.
    static constexpr const char* kJumpClip = "jump";
    static constexpr const char* kLandClip = "land";
    static constexpr const char* kStepClip = "footstep";
    static constexpr const char* kDeathClip = "death";
    static constexpr const char* kLifeClip = "pickup_life";
    static constexpr const char* kAmmoClip = "pickup_ammo";

    BonusSounds bonusSounds;
    engine::Ref<engine::AudioSource> BonusAudioSource;  // the pickup sounds
    engine::Ref<engine::AudioSource> voice;             // jumps, landings, the death
    engine::Ref<engine::AudioSource> feet;              // footsteps (their pitch alternates)
    engine::ClipPtr jumpClip, landClip, stepClip, deathClip;

    void PlayJump();
    void PlayLanding();
    void PlayLifeHeart();
    void PlayAmmo();
    void PlayDeath();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Play(engine::AudioSource* source, const engine::ClipPtr& clip, float pitch = 1);
    engine::Ref<CharacterMotor> motor_;
    engine::EventToken crashed_;
    engine::Vector3 lastPosition_;
    float sinceStep_ = 0;
    int steps_ = 0;
};

}  // namespace game
