#include "game/character/PlayerClothingManager.h"

#include "engine/anim/ProceduralPose.h"
#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "engine/render/Renderers.h"
#include "game/character/CharacterMotor.h"
#include "game/catalog/DataModel.h"
#include "game/core/Match.h"
#include "game/persistence/StorageController.h"

namespace game {

SkinInfo SkinInfo::From(const SkinData& d) {
    SkinInfo s;
    s.texture = d.texture;
    s.canWearEyes = d.canWearEyes;
    s.canWearSmile = d.canWearSmile;
    s.canWearHat = d.canWearHat;
    s.meshType = d.meshType;
    s.MeshSkin = d.meshSkin;
    s.templateName = d.templateName;
    return s;
}

// ---------------------------------------------------------------- lifecycle

void PlayerClothingManager::Awake() {
    if (BittedSmileTemplate.empty()) BittedSmileTemplate = kBittedSmileTemplate;
    if (BittedEyesTemplate.empty()) BittedEyesTemplate = kBittedEyesTemplate;
    // The rig's own body until a skin brings another.
    if (engine::Transform* container = bodyContainer.get(); container && !skinBody_)
        if (engine::Transform* body = container->Find("skinBody")) skinBody_ = &body->gameObject();
}

void PlayerClothingManager::Start() {
    CharacterMotor* motor = GetComponent<CharacterMotor>();
    if (!motor) return;  // the shop preview: nothing to follow
    motor_ = motor;
    netView = GetComponent<engine::NetworkView>();
    owner_ = motor->isLocalPlayer();  // a bot never looks through the first-person camera
    crashed_ = motor->PlayerCrashed.Subscribe([this](CharacterMotor*) { OnPlayerCrashed(); });
    respawned_ = motor->PlayerRespawned.Subscribe([this](CharacterMotor*) { OnPlayerRespawned(); });
    sitCar_ = motor->PlayerSitCar.Subscribe([this](VehicleType t) { OnSitCar(t); });
    leaveCar_ = motor->PlayerLeaveCar.Subscribe([this](VehicleType t) { OnLeaveCar(t); });
    subscribed_ = true;
    // Only the owner looks through the first-person camera.
    if (owner_) {
        fpsOn_ = GetCameraSwitches(context()).fpsEnabled.Subscribe([this] { OnFPSCameraEnabled(); });
        tpsOn_ = GetCameraSwitches(context()).tpsEnabled.Subscribe([this] { OnTPSCameraEnabled(); });
        camerasSubscribed_ = true;
    }
}

void PlayerClothingManager::OnDestroy() {
    if (subscribed_) {
        if (CharacterMotor* motor = motor_.get()) {
            motor->PlayerCrashed.Unsubscribe(crashed_);
            motor->PlayerRespawned.Unsubscribe(respawned_);
            motor->PlayerSitCar.Unsubscribe(sitCar_);
            motor->PlayerLeaveCar.Unsubscribe(leaveCar_);
        }
        subscribed_ = false;
    }
    if (camerasSubscribed_) {
        engine::Context::Scope scope(context());
        GetCameraSwitches(context()).fpsEnabled.Unsubscribe(fpsOn_);
        GetCameraSwitches(context()).tpsEnabled.Unsubscribe(tpsOn_);
        camerasSubscribed_ = false;
    }
}

// ---------------------------------------------------------------- helpers

engine::GameObject* PlayerClothingManager::WearCopy(const std::string& name, engine::Transform* pivot) {
    if (name.empty() || !pivot) return nullptr;
    engine::GameObject* copy = context().Instantiate(name, pivot->position(), pivot->rotation(), pivot);
    if (!copy) return nullptr;
    copy->transform().SetLocalScale(engine::Vector3::one());
    return copy;
}

void PlayerClothingManager::Replace(engine::Ref<engine::GameObject>& slot, engine::GameObject* with) {
    if (engine::GameObject* old = slot.get()) {
        // Out of sight and out of the rig's lookups now; gone at the frame's end.
        old->SetActive(false);
        old->SetName(old->name() + " (old)");
        context().Destroy(old);
    }
    slot = with;
}

void PlayerClothingManager::Show(engine::GameObject* part, bool show, bool allowed) {
    if (part) part->SetActive(show && allowed);
}

void PlayerClothingManager::ShowAll(bool show, bool hat) {
    Show(Hat.get(), hat, CanWearHat());
    Show(ShoesLeft.get(), show);
    Show(ShoesRight.get(), show);
    // A bitten face stands in for the eyes and smile while it is on.
    Show(eyes_.get(), show, CanWearEyes() && !bittedEyes_);
    Show(smile_.get(), show, CanWearSmile() && !bittedSmile_);
    Show(bittedEyes_.get(), show);
    Show(bittedSmile_.get(), show);
    Show(skinBody_.get(), show);
    Show(armsContainer.get(), show);
    Show(jetpack.get(), show);
}

bool PlayerClothingManager::IsOwnerInFirstPerson() const {
    if (!owner_) return false;
    const IMatch* match = CurrentMatch(const_cast<PlayerClothingManager*>(this)->context());
    return match && match->InFirstPerson();
}

// ---------------------------------------------------------------- operations

void PlayerClothingManager::ApplySkin(const std::string& skinId) {
    const DataModel* dm = DataModel::instance();
    const SkinData* data = dm ? dm->GetSkinById(skinId) : nullptr;
    if (!data) return;  // no catalog (or no skins at all): the body stays as it is
    const SkinInfo skin = SkinInfo::From(*data);
    currentSkin_ = skin;

    engine::GameObject* body = nullptr;
    if (skin.meshType == MeshType::Mesh) {
        body = context().Instantiate(skin.templateName);
    } else if (skin.meshType == MeshType::Ball && !skin.MeshSkin.empty()) {
        body = context().Instantiate(skin.MeshSkin);
        // Its material's picture becomes the skin's (one shared material per picture).
        const SkinPainter& painter = context().Static<SkinPainter>();
        if (auto* r = body ? body->GetComponent<engine::MeshRenderer>() : nullptr; r && painter.material)
            r->SetMaterial(painter.material(context(), skin.texture));
    }
    if (body) {
        if (engine::Transform* container = bodyContainer.get()) body->transform().SetParent(container, false);
        body->transform().SetLocalPosition(engine::Vector3::zero());
        body->transform().SetLocalRotation(engine::Quaternion::identity());
        body->transform().SetLocalScale({1, 1, kBodyDepth});
        body->SetName("skinBody");
        Replace(skinBody_, body);
        // The body bob and squash follow the new body.
        if (auto* pose = GetComponent<engine::ProceduralPose>()) pose->Rebind();
    }

    if (eyes_) Show(eyes_.get(), skin.canWearEyes);
    else if (skin.canWearEyes) WearEyes(StorageController::SelectedEyes());
    if (smile_) Show(smile_.get(), skin.canWearSmile);
    else if (skin.canWearSmile) WearSmile(StorageController::SelectedSmile());
    if (Hat) Show(Hat.get(), skin.canWearHat);
}

void PlayerClothingManager::WearHat(const std::string& hatId) {
    if (Hat) Show(Hat.get(), CanWearHat());
    if (!CanWearHat()) return;  // an older hat stays hidden; no new one
    const DataModel* dm = DataModel::instance();
    const CatalogEntry* entry = dm ? dm->GetHatById(hatId) : nullptr;
    Replace(Hat, nullptr);
    if (!entry) return;  // an id the catalog does not know: no hat rather than a copy of nothing
    Hat = WearCopy(entry->templateName, hatPivot.get());
    Show(Hat.get(), true);
}

void PlayerClothingManager::WearShoes(const std::string& index) {
    const DataModel* dm = DataModel::instance();
    const CatalogEntry* entry = dm ? dm->GetShoesById(index) : nullptr;
    Replace(ShoesLeft, nullptr);
    Replace(ShoesRight, nullptr);
    if (!entry) return;
    ShoesLeft = WearCopy(entry->templateName, shoesPivots[0].get());
    ShoesRight = WearCopy(entry->templateName, shoesPivots[1].get());
}

void PlayerClothingManager::WearEyes(const std::string& hatId) {
    const DataModel* dm = DataModel::instance();
    const CatalogEntry* entry = dm ? dm->GetEyeById(hatId) : nullptr;
    Replace(eyes_, nullptr);
    if (!CanWearEyes() || !entry) return;
    eyes_ = WearCopy(entry->templateName, eyesPivot.get());
    Show(eyes_.get(), !bittedEyes_);
}

void PlayerClothingManager::WearSmile(const std::string& hatId) {
    const DataModel* dm = DataModel::instance();
    const CatalogEntry* entry = dm ? dm->GetSmileById(hatId) : nullptr;
    Replace(smile_, nullptr);
    if (!CanWearSmile() || !entry) return;
    smile_ = WearCopy(entry->templateName, smilePivot.get());
    Show(smile_.get(), !bittedSmile_);
}

void PlayerClothingManager::ShowHat(bool show) {
    Show(Hat.get(), show, CanWearHat());
    Show(smile_.get(), show, CanWearSmile() && !bittedSmile_);
    Show(eyes_.get(), show, CanWearEyes() && !bittedEyes_);
}

void PlayerClothingManager::ShowHead(bool show) {
    if (engine::Transform* body = bodyContainer.get()) body->gameObject().SetActive(show);
}

void PlayerClothingManager::WearWeapons(const std::string& weaponId) {
    Replace(currentWeapon_, nullptr);
    // The weapon set's own lookup (and switching the copy's weapon component off) replaces this
    // once weapons exist; until then the catalog's template is the model, when one is registered.
    const DataModel* dm = DataModel::instance();
    const WeaponEntry* entry = dm ? dm->GetWeaponById(weaponId) : nullptr;
    if (!entry || !context().HasTemplate(entry->templateName)) return;
    currentWeapon_ = WearCopy(entry->templateName, gunPivot.get());
    Show(currentWeapon_.get(), true);
}

void PlayerClothingManager::ApplyBittedSmileAndEyes() {
    Show(eyes_.get(), false);
    Show(smile_.get(), false);
    // A second bite replaces the first face rather than stacking a copy nobody can take off.
    Replace(bittedSmile_, nullptr);
    Replace(bittedEyes_, nullptr);
    if (CanWearSmile()) bittedSmile_ = WearCopy(BittedSmileTemplate, smilePivot.get());
    if (CanWearEyes()) bittedEyes_ = WearCopy(BittedEyesTemplate, eyesPivot.get());
}

void PlayerClothingManager::UndoBittedSmileAndEyes() {
    Replace(bittedSmile_, nullptr);
    Replace(bittedEyes_, nullptr);
    Show(eyes_.get(), true, CanWearEyes());
    Show(smile_.get(), true, CanWearSmile());
}

// ---------------------------------------------------------------- reactions

void PlayerClothingManager::OnPlayerCrashed() { ShowAll(false, false); }

void PlayerClothingManager::OnPlayerRespawned() { ShowAll(true, !IsOwnerInFirstPerson()); }

void PlayerClothingManager::OnSitCar(VehicleType type) {
    const bool open = type == VehicleType::Moto || type == VehicleType::Horse;
    ShowAll(open, open);
    // The vehicle cameras look from outside: a rider last seen in first person would otherwise
    // ride without its body (only shoes and arms: a thin rider).
    if (open) ShowHead(true);
}

void PlayerClothingManager::OnLeaveCar(VehicleType type) {
    if (type == VehicleType::Moto || type == VehicleType::Horse) return;
    // A character that died in its seat stays hidden until it respawns.
    const CharacterMotor* motor = motor_.get();
    if (motor && !motor->IsAlive()) return;
    ShowAll(true, true);
}

void PlayerClothingManager::OnFPSCameraEnabled() {
    ShowHat(false);
    ShowHead(false);
}

void PlayerClothingManager::OnTPSCameraEnabled() {
    ShowHat(true);
    ShowHead(true);
}

}  // namespace game
