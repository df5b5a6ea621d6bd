#include "game/content/WeaponLooks.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderers.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterWeapons.h"
#include "game/content/WearableLookData.h"
#include "game/content/WearableLooks.h"
#include "game/core/Match.h"

namespace game {

namespace {

constexpr const char* kFlashName = "muzzleFlash";
constexpr const char* kShellsName = "shells";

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
        Place();
    });
    subscribed_ = true;
    // The weapon set may have chosen before this started (the order of Starts is not fixed).
    if (const CharacterWeapons* w = motor->Weapons(); w && w->HasCurrentWeapon()) Show(w->CurrentGunId());
}

void WeaponLooks::OnDestroy() {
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
}

engine::GameObject* WeaponLooks::ModelInView() const {
    engine::GameObject* fp = firstPerson_.get();
    if (fp && fp->activeSelf()) return fp;
    return hand_.get();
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
        firstPerson = match && match->InFirstPerson();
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
