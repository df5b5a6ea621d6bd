/*
 * Keeps flight and its effects apart: StartFlight and StopFlight guard isRunning_ and notify the
 * motor, while StartEngine and StopEngine switch flames and sound under engineOn_. Neither pair
 * calls the other, so effects can run on a copy that has no flight of its own.
 */
#include "game/character/JetPack.h"

#include "engine/audio/Audio.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderers.h"
#include "game/character/CharacterMotor.h"

namespace game {

void JetPack::Awake() {
    if (!myPlayer) myPlayer = GetComponentInParent<CharacterMotor>();
    if (CharacterMotor* m = myPlayer.get()) m->myJetPack = this;
    // A sound source assigned beforehand keeps its own settings; these apply only to one created
    // here.
    if (!engineSound) {
        auto* s = gameObject().AddComponent<engine::AudioSource>();
        s->loop = true;
        s->playOnAwake = false;
        s->spatialBlend = 1;
        s->minDistance = 2;
        s->maxDistance = 40;
        engineSound = s;
    }
}

void JetPack::StartFlight() {
    CharacterMotor* m = myPlayer.get();
    // A dead or seated character does not fly.
    if (!m || !m->IsAlive() || m->isInCar || isRunning_) return;
    m->OnStartJetFlying();
    isRunning_ = true;
}

void JetPack::StopFlight() {
    if (!isRunning_) return;
    // Cleared even if the motor is gone, so the flag cannot stay stuck on.
    isRunning_ = false;
    if (CharacterMotor* m = myPlayer.get()) m->OnStopJetFlying();
}

void JetPack::StartEngine() {
    engineOn_ = true;
    for (const engine::Ref<engine::GameObject>& f : jetFlames) {
        engine::GameObject* go = f.get();
        if (!go) continue;
        // The object is activated before its particles play, and StopEngine reverses that order.
        go->SetActive(true);
        if (auto* p = go->GetComponent<engine::ParticleSystem>()) p->Play();
    }
    engine::AudioSource* s = engineSound.get();
    if (!s) return;
    // The clip is looked up on first use and kept; if none is found, the flames still show without
    // sound.
    if (!s->clip) s->clip = engine::AudioSystem::Of(context()).clips().Find(kEngineClip);
    if (s->clip && !s->isPlaying()) s->Play();
}

void JetPack::StopEngine() {
    engineOn_ = false;
    for (const engine::Ref<engine::GameObject>& f : jetFlames) {
        engine::GameObject* go = f.get();
        if (!go) continue;
        if (auto* p = go->GetComponent<engine::ParticleSystem>()) p->Stop();
        go->SetActive(false);
    }
    if (engine::AudioSource* s = engineSound.get()) s->Stop();
}

}  // namespace game
