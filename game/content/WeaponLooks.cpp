#include "game/content/WeaponLooks.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderers.h"
#include "engine/tween/TweenManager.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterWeapons.h"
#include "game/content/WearableLookData.h"
#include "game/content/WearableLooks.h"
#include "game/core/Match.h"
#include "game/weapons/Weapons.h"

namespace game {

namespace {

constexpr const char* kFlashName = "muzzleFlash";
constexpr const char* kShellsName = "shells";
constexpr const char* kFlameName = "flame";

// A few bright sparks that live as long as the flash shows.
void AddFlash(engine::Context& ctx, engine::GameObject& model, engine::Vector3 at) {
    engine::GameObject* go = ctx.CreateGameObject(kFlashName, &model.transform());
    go->transform().SetLocalPosition(at);
    go->transform().SetLocalEulerAngles({90, 0, 0});  // the burst's up along the barrel
    auto* p = go->AddComponent<engine::ParticleSystem>();
    p->loop = false;
    p->playOnAwake = false;
    p->rateOverTime = 0;
    p->maxParticles = 8;
    p->shape = engine::EmitterShape::Cone;
    p->coneAngle = 30;
    p->radius = 0.02f;
    p->startLifetime = WeaponLooks::kFlashTime;
    p->duration = WeaponLooks::kFlashTime;
    p->startSpeed = 2;
    p->startSpeedRandom = 1;
    p->startSize = 0.35f;
    p->endSizeScale = 1.6f;
    p->startColor = {1.0f, 0.92f, 0.55f, 1};
    p->endColor = {1.0f, 0.55f, 0.1f, 0};
    p->simulationSpace = engine::SimulationSpace::Local;
    p->blend = engine::BlendMode::Additive;
}

// One brass shell per shot, thrown out to the right and falling.
void AddShells(engine::Context& ctx, engine::GameObject& model, engine::Vector3 at) {
    engine::GameObject* go = ctx.CreateGameObject(kShellsName, &model.transform());
    go->transform().SetLocalPosition(at);
    go->transform().SetLocalEulerAngles({0, 0, -60});  // up and out to the right
    auto* p = go->AddComponent<engine::ParticleSystem>();
    p->loop = false;
    p->playOnAwake = false;
    p->rateOverTime = 0;
    p->maxParticles = 12;
    p->shape = engine::EmitterShape::Cone;
    p->coneAngle = 15;
    p->radius = 0.01f;
    p->startLifetime = 0.6f;
    p->startSpeed = 2.2f;
    p->startSpeedRandom = 0.4f;
    p->startSize = 0.05f;
    p->startColor = {0.95f, 0.75f, 0.3f, 1};
    p->endColor = {0.85f, 0.6f, 0.2f, 1};
    p->gravityModifier = 0.6f;
    p->simulationSpace = engine::SimulationSpace::World;
}

// The fire of a flame weapon: a long additive cone out of the nozzle, rising a little, from
// yellow to a fading red. Loops while the weapon fires.
void AddFlame(engine::Context& ctx, engine::GameObject& model, engine::Vector3 at) {
    engine::GameObject* go = ctx.CreateGameObject(kFlameName, &model.transform());
    go->transform().SetLocalPosition(at);
    go->transform().SetLocalEulerAngles({90, 0, 0});  // the cone's up along the barrel
    auto* p = go->AddComponent<engine::ParticleSystem>();
    p->loop = true;
    p->playOnAwake = false;
    p->shape = engine::EmitterShape::Cone;
    p->simulationSpace = engine::SimulationSpace::World;
    // Blended, not added: dozens of overlapping additive puffs burn out to white against the sky.
    p->blend = engine::BlendMode::Transparent;
    p->rateOverTime = 70;
    p->maxParticles = 120;
    p->coneAngle = 9;
    p->radius = 0.05f;
    p->startLifetime = 0.45f;
    p->startSpeed = WeaponLooks::kFlameReach / p->startLifetime;
    p->startSpeedRandom = 1.5f;
    p->startSize = 0.25f;
    p->endSizeScale = 5;
    p->drag = 0.6f;
    p->gravityModifier = -0.15f;
    p->startColor = {1.0f, 0.78f, 0.2f, 0.85f};
    p->endColor = {0.85f, 0.18f, 0.04f, 0};
    p->Stop(true);  // shooting lights it
}

engine::ParticleSystem* Effect(engine::GameObject* model, const char* name) {
    if (!model) return nullptr;
    engine::Transform* t = model->transform().Find(name);
    return t ? t->gameObject().GetComponent<engine::ParticleSystem>() : nullptr;
}

}  // namespace

std::string WeaponModelTemplate(const std::string& weaponId) { return "WeaponModel_" + weaponId; }

void WeaponLooks::Start() {
    CharacterMotor* motor = GetComponent<CharacterMotor>();
    if (!motor) return;
    motor_ = motor;
    owner_ = motor->isLocalPlayer();  // the first-person model is the person's only
    pivot_ = transform().Find("Arms/armsContainer/playerWeaponPivot");
    CharacterEvents& events = GetCharacterEvents(context());
    changed_ = events.WeaponChanged.Subscribe([this](CharacterMotor* m, const std::string& id) {
        if (m == motor_.get()) Show(id);
    });
    fired_ = events.WeaponFired.Subscribe([this](CharacterMotor* m, const std::string& id) {
        if (m == motor_.get()) Fired(id);
    });
    hiddenToken_ = events.WeaponHidden.Subscribe([this](CharacterMotor* m, bool hide) {
        if (m != motor_.get()) return;
        hidden_ = hide;
        if (hide) StopFlames();
        Place();
    });
    subscribed_ = true;
    HookAnimator();
    // The weapon set may have chosen before this started (the order of Starts is not fixed).
    if (const CharacterWeapons* w = motor->Weapons(); w && w->HasCurrentWeapon()) Show(w->CurrentGunId());
}

// The attack clip plays on every copy of the character; its first event starts the swing.
void WeaponLooks::HookAnimator() {
    if (animator_.get()) return;
    CharacterMotor* motor = motor_.get();
    CharacterAnimation* anim = motor ? motor->characterAnimation.get() : nullptr;
    engine::Animator* animator = anim ? anim->animator.get() : nullptr;
    if (!animator) return;
    animator_ = animator;
    attackToken_ = animator->AddEventHandler("ShootEvent", [this](const engine::AnimationEventInfo&) { AttackStarted(); });
}

void WeaponLooks::OnDestroy() {
    if (engine::Animator* a = animator_.get()) a->RemoveEventHandler(attackToken_);
    if (subscribed_) {
        engine::Context::Scope scope(context());
        CharacterEvents& events = GetCharacterEvents(context());
        events.WeaponChanged.Unsubscribe(changed_);
        events.WeaponFired.Unsubscribe(fired_);
        events.WeaponHidden.Unsubscribe(hiddenToken_);
        subscribed_ = false;
    }
    // The first-person model hangs under the camera, not under the character.
    if (engine::GameObject* fp = firstPerson_.get()) context().Destroy(fp);
}

engine::GameObject* WeaponLooks::Build(engine::Transform* parent, const LookDef* look) {
    engine::GameObject* model = context().Instantiate(look->id);
    if (!model) return nullptr;
    model->transform().SetParent(parent, false);
    model->transform().SetLocalPosition({});
    model->transform().SetLocalEulerAngles({});
    if (look->muzzle) AddFlash(context(), *model, *look->muzzle);
    if (look->shells) AddShells(context(), *model, *look->shells);
    if (look->flame) AddFlame(context(), *model, *look->flame);
    return model;
}

void WeaponLooks::Show(const std::string& weaponId) {
    if (weaponId == weaponId_ && (hand_.get() || !look_)) return;
    weaponId_ = weaponId;
    if (engine::GameObject* old = hand_.get()) context().Destroy(old);
    if (engine::GameObject* old = firstPerson_.get()) context().Destroy(old);
    hand_ = nullptr;
    firstPerson_ = nullptr;
    flashLeft_ = 0;
    flameLeft_ = 0;
    const WeaponData* data = FindWeaponData(context(), weaponId);
    melee_ = data && data->melee;
    // A weapon without a model (an id the data does not know) shows nothing rather than the last one.
    look_ = FindLookDef(context(), WeaponModelTemplate(weaponId));
    if (!look_) {
        if (!weaponId.empty()) context().log().Warn("weapon looks: no model for weapon \"{}\"", weaponId);
        return;
    }
    if (engine::Transform* pivot = pivot_.get()) hand_ = Build(pivot, look_);
    Place();
}

void WeaponLooks::Fired(const std::string& weaponId) {
    if (weaponId != weaponId_) Show(weaponId);
    if (hidden_ || !look_) return;
    engine::GameObject* model = ModelInView();
    if (!model) return;
    if (look_->muzzle) {
        if (engine::ParticleSystem* flash = Effect(model, kFlashName)) {
            flash->Clear();
            flash->Emit(5);
        }
        flashLeft_ = kFlashTime;
    }
    if (look_->shells)
        if (engine::ParticleSystem* shells = Effect(model, kShellsName)) shells->Emit(1);
    if (look_->flame) {
        // Lit on the model in view only; the pushes keep it burning (12 a second for the
        // flamethrower), and it goes out a little after the last one or when the trigger lets go.
        for (engine::GameObject* m : {hand_.get(), firstPerson_.get()}) {
            engine::ParticleSystem* flame = Effect(m, kFlameName);
            if (!flame) continue;
            if (m == model && !flame->isPlaying()) flame->Play();
            else if (m != model && flame->isPlaying()) flame->Stop();
        }
        const WeaponData* data = FindWeaponData(context(), weaponId_);
        const float rate = data && data->fireRate > 0 ? data->fireRate : WeaponData::kDefaultFireRate;
        flameLeft_ = std::clamp(2.5f / rate, 0.15f, 0.6f);
    }
}

void WeaponLooks::StopFlames() {
    flameLeft_ = 0;
    for (engine::GameObject* m : {hand_.get(), firstPerson_.get()})
        if (engine::ParticleSystem* flame = Effect(m, kFlameName); flame && flame->isPlaying()) flame->Stop();
}

void WeaponLooks::AttackStarted() {
    if (!melee_ || hidden_ || !look_) return;
    engine::GameObject* model = ModelInView();
    if (!model) return;
    engine::Transform* t = &model->transform();
    auto& tweens = engine::TweenManager::Of(context());
    // A new attack starts from the rest pose rather than from wherever the last one got to.
    tweens.Kill(t);
    t->SetLocalRotation(engine::Quaternion::identity());
    tweens.Sequence(t)
        .Append(tweens.RotateLocal(t, engine::Quaternion::Euler(kSwingAngles), kSwingOutTime).SetEase(engine::Ease::OutQuad))
        .Append(tweens.RotateLocal(t, engine::Quaternion::identity(), kSwingBackTime).SetEase(engine::Ease::InOutQuad));
}

engine::GameObject* WeaponLooks::ModelInView() const {
    engine::GameObject* fp = firstPerson_.get();
    if (fp && fp->activeSelf()) return fp;
    return hand_.get();
}

bool WeaponLooks::flameBurning() const {
    engine::ParticleSystem* flame = Effect(ModelInView(), kFlameName);
    return flame && flame->isPlaying();
}

float WeaponLooks::swingAngle() const {
    engine::GameObject* model = ModelInView();
    return model ? engine::Quaternion::Angle(model->transform().localRotation(), engine::Quaternion::identity()) : 0;
}

bool WeaponLooks::flashShowing() const {
    if (flashLeft_ <= 0) return false;
    engine::ParticleSystem* flash = Effect(ModelInView(), kFlashName);
    return flash && flash->particleCount() > 0;
}

int WeaponLooks::shellsFlying() const {
    int n = 0;
    for (engine::GameObject* model : {hand_.get(), firstPerson_.get()})
        if (engine::ParticleSystem* shells = Effect(model, kShellsName)) n += shells->particleCount();
    return n;
}

void WeaponLooks::Update() {
    if (!animator_.get()) HookAnimator();
    if (flameLeft_ > 0) {
        flameLeft_ -= context().time().deltaTime;
        const CharacterMotor* m = motor_.get();
        if (flameLeft_ <= 0 || !m || !m->isNowShooting) StopFlames();
    }
    if (flashLeft_ <= 0) return;
    flashLeft_ -= context().time().deltaTime;
    if (flashLeft_ > 0) return;
    // Gone on time even if a long frame left a spark alive.
    for (engine::GameObject* model : {hand_.get(), firstPerson_.get()})
        if (engine::ParticleSystem* flash = Effect(model, kFlashName)) flash->Clear();
}

void WeaponLooks::LateUpdate() { Place(); }

// Which of the two models shows: the owner looking in first person sees the one in front of the
// camera (the hand model would sit beside the lens); everyone else sees the hand model.
void WeaponLooks::Place() {
    bool firstPerson = false;
    engine::Camera* camera = nullptr;
    if (owner_ && look_) {
        IMatch* match = CurrentMatch(context());
        // Seated, a vehicle camera looks from outside whatever the on-foot mode is.
        const CharacterMotor* m = motor_.get();
        firstPerson = match && match->InFirstPerson() && !(m && m->isInCar);
        if (firstPerson) camera = engine::Camera::main(context());
        if (!camera) firstPerson = false;
    }
    if (firstPerson && !firstPerson_.get()) {
        if (engine::GameObject* fp = Build(&camera->transform(), look_)) {
            fp->transform().SetLocalPosition(firstPersonOffset);
            fp->transform().SetLocalScale({firstPersonScale, firstPersonScale, firstPersonScale});
            // Particle sizes and speeds are world units that ignore the model's scale: at the lens
            // an unscaled flash fills half the view.
            for (engine::ParticleSystem* p : fp->GetComponentsInChildren<engine::ParticleSystem>(true)) {
                if (p->gameObject().name() == kFlameName) {
                    // The fire goes out into the world as far as it burns, as big as anyone else
                    // sees it: only where it leaves the smaller nozzle follows the model.
                    p->radius *= firstPersonScale;
                    continue;
                }
                p->startSize *= firstPersonScale;
                p->startSpeed *= firstPersonScale;
                p->startSpeedRandom *= firstPersonScale;
                p->radius *= firstPersonScale;
            }
            firstPerson_ = fp;
        }
    }
    if (engine::GameObject* fp = firstPerson_.get()) {
        if (camera && fp->transform().parent() != &camera->transform()) fp->transform().SetParent(&camera->transform(), false);
        const bool show = firstPerson && !hidden_;
        if (fp->activeSelf() != show) fp->SetActive(show);
    }
    if (engine::GameObject* hand = hand_.get()) {
        const bool show = !hidden_ && !firstPerson;
        if (hand->activeSelf() != show) hand->SetActive(show);
    }
}

}  // namespace game
