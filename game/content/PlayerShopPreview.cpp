/*
 * Builds the stage behind the main menu and the shop: a dressed-up character on a plinth, side
 * stands for vehicles, pets and bodyguards, and small rendered pictures of goods. BuildShopStage
 * makes the cameras, light, stands and character rig, then hangs the preview, the menu stage and
 * the icon studio on that one rig and hands the pieces to the shop screen and its controller.
 * Catalog items become models through InertCopy, which leaves a template's looks working and
 * switches its behaviour off. Stand models and icon models live on layers of their own that the
 * main camera skips. Icons are rendered by short-lived cameras and cached, with their props
 * cleared up a frame later.
 */
#include "game/content/PlayerShopPreview.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Bounds.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderers.h"
#include "game/catalog/DataModel.h"
#include "game/character/PlayerClothingManager.h"
#include "game/content/PlayerTemplate.h"
#include "game/content/VehicleLooks.h"
#include "game/content/WeaponLooks.h"
#include "game/content/WearableLooks.h"
#include "game/persistence/StorageController.h"
#include "game/services/GeneralUtils.h"
#include "game/ui/ScreenManager.h"
#include "game/ui/ShopScreen.h"
#include "game/weapons/Weapons.h"

namespace game {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

// Where things stand: the preview in the middle, the vehicle and pet stand to one side, the
// bodyguard stand to the other, far enough apart that one station never sees the next stand.
constexpr Vector3 kPreviewAt{0, 0, 0};
// Vehicles and pets share this stand, each with a pivot of its own here that differs in yaw.
constexpr Vector3 kCarStandAt{40, 0, 0};
constexpr Vector3 kGuardStandAt{-40, 0, 0};
// The rig faces +z and the cameras stand on the -z side, so 180 would face them squarely; 155
// turns the character 25 degrees away from that.
constexpr float kPreviewYaw = 155;
// The goods list covers the left of the screen: every station looks a little to the left of its
// stand, so the model stands in the free part on the right.
struct Station {
    Vector3 position;
    // Degrees, pitch first: {6, 0, 0} tilts the view down by 6 and keeps it looking along +z.
    Vector3 euler;
};
constexpr Station kGeneralStation{{-2.6f, 2.3f, -8.2f}, {6, 0, 0}};
// The x is written as the stand's own 40 less an offset, giving 36.7. Moving kCarStandAt means
// changing this number too, and the guard station is tied to kGuardStandAt in the same way.
constexpr Station kVehicleStation{{40 - 3.3f, 3.0f, -8.8f}, {12, 0, 0}};
constexpr Station kGuardStation{{-40 - 2.3f, 2.1f, -7.2f}, {6, 0, 0}};
// The screen's own camera point: the general station.
constexpr Station kScreenCamera = kGeneralStation;
// On the main menu the preview stands bottom right, under the right column of buttons (a
// camera farther back, up and to the left): just right of the middle it stood behind them.
constexpr Station kMainMenuCamera{{-7.6f, 5.0f, -13.7f}, {0, 0, 0}};

// With a null parent the object is a root, so its local position is also its world position.
GameObject* Part(engine::Context& ctx, GameObject* parent, const char* name, Vector3 pos) {
    GameObject* go = ctx.CreateGameObject(name, parent ? &parent->transform() : nullptr);
    go->transform().SetLocalPosition(pos);
    return go;
}

// The context owns the marker object; callers keep just its transform, as a pose to copy to a
// camera later.
Transform* Point(engine::Context& ctx, const char* name, const Station& s) {
    GameObject* go = ctx.CreateGameObject(name);
    go->transform().SetPosition(s.position);
    go->transform().SetRotation(Quaternion::Euler(s.euler));
    return &go->transform();
}

// A round plinth under a stand.
void Plinth(engine::Context& ctx, const char* name, Vector3 at, float radius, engine::Color color) {
    // The disc is 0.3 high and centred 0.15 below the given point, so its top lies at that point's
    // height and a model placed there stands on it.
    GameObject* go = ctx.CreateGameObject(name);
    go->transform().SetPosition(at + Vector3{0, -0.15f, 0});
    go->AddComponent<engine::MeshRenderer>(engine::Mesh::Cylinder(radius, 0.3f, 40), engine::Material::Create(color));
}

// The preview's rig: the character's looks without its mover, stream, health or weapons. A bare
// rig (a skin's picture) has no preview behaviour and no animator.
GameObject* BuildPreviewRig(engine::Context& ctx, bool bare = false) {
    using S = PlayerRigSizes;
    // ShowCharacter finds "Arms", "bodyContainer" and the two shoe pivots by name from this root,
    // so renaming or re-parenting them here must be matched there.
    GameObject* root = ctx.CreateGameObject("PlayerShopPreview");
    GameObject* arms = Part(ctx, root, "Arms", {0, S::armsHeight, 0});
    GameObject* armsContainer = Part(ctx, arms, "armsContainer", {});
    GameObject* gunPivot = Part(ctx, armsContainer, "gunPivot", {0.55f, -0.35f, 0.8f});
    GameObject* body = Part(ctx, root, "bodyContainer", {0, S::bodyHeight, 0});
    GameObject* skinBody = Part(ctx, body, "skinBody", {});
    skinBody->transform().SetLocalScale({1, 1, PlayerClothingManager::kBodyDepth});
    GameObject* hat = Part(ctx, body, "hatPivot", {0, S::bodyRadius, 0});
    GameObject* eyes = Part(ctx, body, "eyesPivot", {0, 0.4f, 0.84f});
    GameObject* smile = Part(ctx, body, "smilePivot", {0, -0.2f, 0.95f});
    GameObject* left = Part(ctx, root, "leftShoesPivot", {-0.55f, 0.28f, 0.1f});
    GameObject* right = Part(ctx, root, "rightShoesPivot", {0.55f, 0.28f, 0.1f});
    AddDefaultBodyLook(ctx, *skinBody);

    // The clothing manager dresses the rig through these pivots, so they are filled in before
    // anything calls ApplySkin or a Wear method. ModelFor does so as soon as this function
    // returns.
    auto* clothing = root->AddComponent<PlayerClothingManager>();
    clothing->bodyContainer = &body->transform();
    clothing->hatPivot = &hat->transform();
    clothing->eyesPivot = &eyes->transform();
    clothing->smilePivot = &smile->transform();
    clothing->shoesPivots[0] = &left->transform();
    clothing->shoesPivots[1] = &right->transform();
    clothing->armsContainer = armsContainer;
    clothing->gunPivot = &gunPivot->transform();
    if (bare) return root;

    // The controller is optional: without character assets in the context, the animator is still
    // added but has no controller set.
    auto* animator = root->AddComponent<engine::Animator>();
    if (const CharacterAssets* assets = ctx.FindStatic<CharacterAssets>(); assets && assets->controller)
        animator->SetController(assets->controller);
    auto* preview = root->AddComponent<PlayerShopPreview>();
    preview->playerClothingManager = clothing;
    preview->animator = animator;
    return root;
}

}  // namespace

// ---- PlayerShopPreview

void PlayerShopPreview::Start() {
    // On a first launch the stored selection is not applied and the rig stays as it was built. The
    // action is set either way.
    if (!StorageController::IsFirstLaunch()) WealLastClothing();
    if (engine::Animator* a = animator.get()) a->SetFloat("ActionID", 1);
}

void PlayerShopPreview::WearWeapons(const std::string& id) {
    if (GameObject* old = weaponModel.get()) {
        // Hiding it before the destroy call keeps the old model from showing together with the new
        // one, whenever the destruction itself takes place.
        old->SetActive(false);
        context().Destroy(old);
    }
    weaponModel.Reset();
    if (PlayerClothingManager* c = playerClothingManager.get()) {
        c->WearWeapons(id);
        // Without a weapon template of its own the weapon's hand model stands in.
        if (!c->currentWeapon()) {
            // The result may be null when the model template does not exist; the hand then stays
            // empty and weaponModel stays reset.
            if (GameObject* model = InertCopy(context(), WeaponModelTemplate(id), c->gunPivot.get())) {
                model->transform().SetLocalPosition(Vector3::zero());
                model->transform().SetLocalRotation(Quaternion::identity());
                weaponModel = model;
            }
        }
    }
    // An id without weapon data leaves WeaponIndex at its previous value, so the pose of the last
    // known weapon remains.
    if (engine::Animator* a = animator.get())
        if (const WeaponData* w = FindWeaponData(context(), id))
            a->SetFloat("WeaponIndex", static_cast<float>(w->weaponIndexForAnimator));
}

// This and the four Wear methods below pass the id straight on, and do nothing once the clothing
// manager is gone. They don't check the id against the catalog; WealLastClothing does that before
// calling them.
void PlayerShopPreview::ApplySkin(const std::string& id) {
    if (PlayerClothingManager* c = playerClothingManager.get()) c->ApplySkin(id);
}
void PlayerShopPreview::WearHat(const std::string& id) {
    if (PlayerClothingManager* c = playerClothingManager.get()) c->WearHat(id);
}
void PlayerShopPreview::WearShoes(const std::string& id) {
    if (PlayerClothingManager* c = playerClothingManager.get()) c->WearShoes(id);
}
void PlayerShopPreview::WearEyes(const std::string& id) {
    if (PlayerClothingManager* c = playerClothingManager.get()) c->WearEyes(id);
}
void PlayerShopPreview::WearSmile(const std::string& id) {
    if (PlayerClothingManager* c = playerClothingManager.get()) c->WearSmile(id);
}

// Dresses the preview from the stored selection, one slot at a time. Each slot is checked by
// itself, so one outdated id does not stop the others from being applied.
void PlayerShopPreview::WealLastClothing() {
    const DataModel* dm = DataModel::instance();
    if (!dm) return;
    // A stored id the catalog no longer has (an item taken out in an update) is passed over: the
    // preview keeps what it wears rather than guessing another.
    auto inSkins = [dm](const std::string& id) {
        auto has = [&id](const std::vector<SkinData>& list) {
            return std::any_of(list.begin(), list.end(), [&id](const SkinData& s) { return s.shopItem.id == id; });
        };
        // Skins are spread over two catalog lists, and a stored skin may come from either.
        return has(dm->Skins) || has(dm->Skins2);
    };
    if (const std::string id = StorageController::SelectedSkin(); inSkins(id)) ApplySkin(id);
    if (const std::string id = StorageController::SelectedHat(); dm->GetHatById(id)) WearHat(id);
    if (const std::string id = StorageController::SelectedShoes(); dm->GetShoesById(id)) WearShoes(id);
    if (const std::string id = StorageController::SelectedGun(); dm->GetWeaponById(id)) WearWeapons(id);
    if (const std::string id = StorageController::SelectedEyes(); dm->GetEyeById(id)) WearEyes(id);
    if (const std::string id = StorageController::SelectedSmile(); dm->GetSmileById(id)) WearSmile(id);
}

void PlayerShopPreview::SenAnimStateForShop() {
    if (engine::Animator* a = animator.get()) {
        a->SetFloat("ActionID", 1);
        a->SetFloat("RunDir", 1);
    }
}

void PlayerShopPreview::SenAnimStateForMainMenu() { SenAnimStateForShop(); }

// Switches the four visible parts and leaves the root active, because the preview, menu stage and
// icon studio components sit on the root. Hat, eyes and smile hang under bodyContainer and the gun
// under Arms, so they follow.
void PlayerShopPreview::ShowCharacter(bool show) {
    for (const char* part : {"bodyContainer", "Arms", "leftShoesPivot", "rightShoesPivot"})
        if (Transform* t = transform().Find(part)) t->gameObject().SetActive(show);
}

// Empties a stand and brings the character back. ShowCharacter(true) runs even when the holder was
// already empty, so calling this also undoes an earlier hiding.
void PlayerShopPreview::RemoveModel(engine::Ref<GameObject>& holder) {
    if (GameObject* old = holder.get()) {
        old->SetActive(false);
        context().Destroy(old);
    }
    holder.Reset();
    ShowCharacter(true);
}

void PlayerShopPreview::RemoveStandModel() { RemoveModel(shopCarHolder); }
void PlayerShopPreview::RemoveGuardModel() { RemoveModel(guardHolder); }

// Makes a copy of a template that can be looked at but does not act. Returns null for an empty
// name, an unknown template or a failed instantiation, so callers must check. With a parent, the
// copy starts at the parent's position and rotation; without one it is a root object.
GameObject* InertCopy(engine::Context& ctx, const std::string& templateName, Transform* parent) {
    if (templateName.empty() || !ctx.HasTemplate(templateName)) return nullptr;
    GameObject* copy = parent ? ctx.Instantiate(templateName, parent->position(), parent->rotation(), parent)
                              : ctx.Instantiate(templateName);
    if (!copy) return nullptr;
    std::vector<GameObject*> objects{copy};
    // The list grows while it is walked: each object appends its children, so the whole tree is
    // reached level by level. The index, unlike an iterator, stays valid when push_back
    // reallocates.
    for (size_t i = 0; i < objects.size(); ++i) {
        GameObject* g = objects[i];
        for (const auto& c : g->components()) {
            engine::Component* comp = c.get();
            // These kinds keep running, since drawing, animation and wheel posing need them.
            // Whatever is not listed here or handled as a rigid body gets disabled below, so a new
            // purely visual component must be added to this test to show on the stands and in the
            // icons.
            if (dynamic_cast<engine::RenderComponent*>(comp) || dynamic_cast<engine::Animator*>(comp) ||
                dynamic_cast<VehicleLooks*>(comp) || dynamic_cast<engine::Transform*>(comp))
                continue;
            if (auto* body = dynamic_cast<engine::Rigidbody*>(comp)) {
                // A kinematic body is not moved by gravity or collisions, so the model stays where
                // its stand puts it.
                body->SetKinematic(true);
                continue;
            }
            comp->SetEnabled(false);
        }
        for (Transform* child : g->transform().children()) objects.push_back(&child->gameObject());
    }
    // Wheels stand straight.
    if (auto* looks = copy->GetComponent<VehicleLooks>())
        for (int i = 0; i < looks->wheelCount(); ++i) looks->PoseWheel(i, 0, 0);
    return copy;
}

// Unlike InertCopy, this refuses a null stand, which would otherwise leave the model loose at the
// root.
GameObject* PlayerShopPreview::StandCopy(const std::string& templateName, Transform* stand, float scale) {
    if (!stand) return nullptr;
    GameObject* copy = InertCopy(context(), templateName, stand);
    if (!copy) return nullptr;
    // Done for the whole tree, because a child left on its old layer would be missed by the stand
    // camera and drawn by the main one.
    GeneralUtils::SetLayerRecursively(*copy, kShopStandLayer);
    copy->transform().SetLocalPosition(Vector3::zero());
    copy->transform().SetLocalRotation(Quaternion::identity());
    // Replaces the template root's own scale instead of multiplying it: a scaleForShop of 0.5
    // gives 0.5 on all axes, whatever the template had.
    copy->transform().SetLocalScale(Vector3::one() * scale);
    return copy;
}

void PlayerShopPreview::DisplayVehicle(const ShopItem& item) {
    // Clearing comes before the lookup, so an item the catalog doesn't know leaves an empty stand
    // and a visible character, not the previous vehicle.
    RemoveStandModel();
    const DataModel* dm = DataModel::instance();
    const InventoryItemInfo* info = dm ? dm->GetInvObjectByShopId(item.id) : nullptr;
    if (!info) return;
    shopCarHolder = StandCopy(info->_templateName, shopCarPivot.get(), item.scaleForShop);
}

void PlayerShopPreview::DisplayPet(const ShopItem& item) {
    // Pets use the same holder as vehicles, so showing one removes the other.
    RemoveStandModel();
    const DataModel* dm = DataModel::instance();
    const InventoryItemInfo* info = dm ? dm->GetPetByShopId(item.id) : nullptr;
    if (!info) return;
    shopCarHolder = StandCopy(info->_templateName, petPivot.get(), item.scaleForShop);
}

void PlayerShopPreview::DisplayBodyguard(const ShopItem& item) {
    // The guard has a holder of its own, so this leaves a vehicle or pet on the other stand alone.
    RemoveGuardModel();
    const DataModel* dm = DataModel::instance();
    const CatalogEntry* guard = dm ? dm->GetGuardByShopId(item.id) : nullptr;
    if (!guard) return;
    guardHolder = StandCopy(guard->templateName, guardPivot.get(), item.scaleForShop);
}

// ---- ShopIconStudio

namespace {
// Far below the stage, one spot per picture taken in a frame.
constexpr Vector3 kStudioAt{0, -500, 0};
constexpr float kStudioSpacing = 30;

// The box round everything the model draws; false when it draws nothing.
bool ModelBounds(GameObject& model, engine::Bounds& b) {
    // The first box is copied, not merged into b: a default box could drag in the world origin,
    // and the studio lies 500 below it. Renderers without a mesh are skipped, and b is left
    // untouched when the result is false.
    bool first = true;
    for (auto* r : model.GetComponentsInChildren<engine::MeshRenderer>()) {
        if (!r->mesh) continue;
        const engine::Bounds rb = r->worldBounds();
        if (first) b = rb;
        else b.Encapsulate(rb);
        first = false;
    }
    return !first;
}
}  // namespace

// Turns a catalog item into an inert model under the parent, picking the lookup by product mode.
// Null means no picture can be made: no catalog, an unknown id or a missing template.
GameObject* ShopIconStudio::ModelFor(const ShopItem& item, ProductMode mode, Transform* parent) {
    const DataModel* dm = DataModel::instance();
    if (!dm) return nullptr;
    auto entryTemplate = [&](const CatalogEntry* e) { return e ? InertCopy(context(), e->templateName, parent) : nullptr; };
    switch (mode) {
        case ProductMode::Hats: return entryTemplate(dm->GetHatById(item.id));
        case ProductMode::Eyes: return entryTemplate(dm->GetEyeById(item.id));
        case ProductMode::Smiles: return entryTemplate(dm->GetSmileById(item.id));
        case ProductMode::Shoes: return entryTemplate(dm->GetShoesById(item.id));
        case ProductMode::Bodyguards: return entryTemplate(dm->GetGuardByShopId(item.id));
        case ProductMode::WeaponsCat1:
        case ProductMode::WeaponsCat2: {
            const WeaponEntry* w = dm->GetWeaponById(item.id);
            if (!w) return nullptr;
            // The weapon's own template is preferred and the hand model is the fallback, the same
            // order as in WearWeapons.
            if (GameObject* g = InertCopy(context(), w->templateName, parent)) return g;
            return InertCopy(context(), WeaponModelTemplate(item.id), parent);
        }
        case ProductMode::Skins:
        case ProductMode::Skins2: {
            GameObject* rig = BuildPreviewRig(context(), true);
            // Passing false keeps the rig's local pose, so it takes on the spot's place and turn
            // instead of staying at the world origin.
            rig->transform().SetParent(parent, false);
            if (auto* c = rig->GetComponent<PlayerClothingManager>()) c->ApplySkin(item.id);
            return rig;
        }
        case ProductMode::Vehicles:
        case ProductMode::OtherVehicles:
        case ProductMode::Pets: {
            const InventoryItemInfo* info = dm->GetInvObjectByShopId(item.id);
            return info ? InertCopy(context(), info->_templateName, parent) : nullptr;
        }
    }
    return nullptr;
}

// Returns the picture of an item, setting up its model and camera on the first request. The
// texture is handed out before it has been drawn and fills in at the end of the frame. Null means
// there is nothing to draw.
std::shared_ptr<engine::Texture> ShopIconStudio::IconFor(const ShopItem& item, ProductMode mode) {
    // The mode is part of the key, so the same id in two categories gets two pictures, each with
    // its category's angle.
    const std::string key = std::to_string(static_cast<int>(mode)) + "/" + item.id;
    if (auto it = icons_.find(key); it != icons_.end()) return it->second;
    GameObject* spot = context().CreateGameObject("IconSpot_" + item.id);
    // Spots lie 30 apart and wrap after 64, with offsets from 0 to 1890. Up to 64 pictures can be
    // asked for in one frame before two models share a place and show up in each other's icons.
    spot->transform().SetPosition(kStudioAt + Vector3{kStudioSpacing * static_cast<float>(spot_++ % 64), 0, 0});
    // Facing the camera, as the preview does; a weapon shows its side, a vehicle or a pet its
    // side and front (a motorbike from the front is a wheel and handlebars).
    const bool weapon = mode == ProductMode::WeaponsCat1 || mode == ProductMode::WeaponsCat2;
    const bool vehicle = mode == ProductMode::Vehicles || mode == ProductMode::OtherVehicles || mode == ProductMode::Pets;
    spot->transform().SetRotation(Quaternion::Euler(0, weapon ? 90.0f : vehicle ? 125.0f : 180.0f, 0));
    // The spot is turned before this, so the model inherits the angle and the bounds below are
    // measured on the turned model.
    GameObject* model = ModelFor(item, mode, &spot->transform());
    engine::Bounds b;
    if (!model || !ModelBounds(*spot, b)) {
        context().Destroy(spot);
        // The failure is cached as well, so later requests return null at once instead of building
        // the model again.
        icons_[key] = nullptr;
        return nullptr;
    }
    GeneralUtils::SetLayerRecursively(*spot, kShopIconLayer);
    // Eyes and smiles lie flat on a face: from the front they fill the picture.
    const float radius = std::max(0.05f, b.extents.magnitude());
    const bool flat = mode == ProductMode::Eyes || mode == ProductMode::Smiles;
    const Vector3 view = flat ? Vector3{0, 0.1f, -1} : Vector3{0.55f, 0.45f, -1};
    GameObject* camGo = context().CreateGameObject("IconCamera_" + item.id);
    auto* cam = camGo->AddComponent<engine::Camera>();
    // The camera distance comes from this angle. For a radius of 1 it is 1 / tan(15°) * 0.8, about
    // 2.99, and the clip planes then fall at about 1.49 and 4.99, which encloses the whole sphere.
    cam->fieldOfView = 30;
    // The model's sphere a little cropped: most models are wider or flatter than round.
    const float distance = radius / std::tan(cam->fieldOfView * 0.5f * 3.14159265f / 180) * 0.8f;
    camGo->transform().SetPosition(b.center + view.normalized() * distance);
    camGo->transform().SetRotation(Quaternion::LookRotation(-view.normalized()));
    cam->nearClipPlane = std::max(0.01f, distance - radius * 1.5f);
    cam->farClipPlane = distance + radius * 2;
    cam->cullingMask = engine::LayerMask::Of(kShopIconLayer);
    cam->clearFlags = engine::CameraClearFlags::SolidColor;
    // Zero alpha leaves the picture transparent around the model.
    cam->backgroundColor = {0, 0, 0, 0};
    cam->allowShadows = false;
    // The camera, the cache and the caller share this texture, so it outlives the camera that drew
    // it.
    auto rt = std::make_shared<engine::RenderTexture>(kIconWidth, kIconHeight);
    cam->targetTexture = rt;
    icons_[key] = rt;
    // The spot is recorded, not just the model, so destroying it takes the model along.
    shots_.push_back({spot, camGo, context().time().frameCount});
    return rt;
}

void ShopIconStudio::Update() {
    // A picture is drawn at the end of the frame it was asked in; the next frame clears up.
    const int64_t now = context().time().frameCount;
    std::erase_if(shots_, [&](Shot& shot) {
        // A picture asked for in frame 10 is kept during frame 10 and cleared in frame 11.
        // Removing it in the same frame would leave the texture undrawn.
        if (shot.frame >= now) return false;
        for (engine::Ref<GameObject>* g : {&shot.model, &shot.camera})
            if (GameObject* o = g->get()) {
                // Switching the camera off here keeps it from drawing a second time.
                o->SetActive(false);
                context().Destroy(o);
            }
        return true;
    });
}

// ---- MainMenuStage

void MainMenuStage::LateUpdate() {
    // Runs each frame, but the camera and the character are reset just once per arrival on the
    // main menu, so later movement there is not overwritten. The backdrop is checked every time.
    ScreenManager* sm = ScreenManager::instance();
    if (!sm) return;
    BaseScreen* current = sm->currentScreen.get();
    // The null test matters: with no current screen and no main menu screen set, two null pointers
    // would otherwise compare equal.
    const bool onMain = current && current == sm->mainMenuScreen.get();
    const bool onShop = current && current == sm->shopScreen.get();
    if (GameObject* bg = backdrop.get()) {
        // Equal values mean the backdrop is in the wrong state, as it should be hidden exactly on
        // the main menu and the shop. SetActive is thus called on a change alone.
        if (bg->activeSelf() == (onMain || onShop)) bg->SetActive(!(onMain || onShop));
    }
    if (current == shownScreen_.get()) return;
    // Stored before the main menu test, so visiting another screen is remembered and coming back
    // counts as a new arrival.
    shownScreen_ = current;
    if (!onMain) return;
    if (engine::Camera* cam = engine::Camera::main(context()))
        if (Transform* point = cameraPoint.get()) {
            cam->transform().SetPosition(point->position());
            cam->transform().SetRotation(point->rotation());
        }
    // The character goes back to its starting place and turn, dropping whatever pose another
    // screen left it in.
    if (Transform* root = previewRoot.get()) {
        root->SetPosition(kPreviewAt);
        root->SetRotation(Quaternion::Euler(0, kPreviewYaw, 0));
    }
    if (PlayerShopPreview* p = preview.get()) p->SenAnimStateForMainMenu();
}

// ---- the stage

PlayerShopPreview* BuildShopStage(engine::Context& ctx, ShopScreen& screen) {
    // The names are registered just when absent, so building the stage again in the same context
    // is harmless to the layer table.
    if (ctx.layers().NameToLayer(kShopStandLayerName) < 0) ctx.layers().SetLayerName(kShopStandLayer, kShopStandLayerName);
    if (ctx.layers().NameToLayer(kShopIconLayerName) < 0) ctx.layers().SetLayerName(kShopIconLayer, kShopIconLayerName);

    engine::RenderSettings& rs = engine::RenderSettings::Of(ctx);
    rs.skyTop = {0.30f, 0.60f, 0.98f, 1};
    rs.skyHorizon = {0.80f, 0.91f, 1.0f, 1};
    rs.skyBottom = {0.80f, 0.91f, 1.0f, 1};
    rs.fog = false;

    GameObject* camGo = ctx.CreateGameObject("Main Camera");
    camGo->SetTag("MainCamera");
    camGo->transform().SetPosition(kMainMenuCamera.position);
    camGo->transform().SetRotation(Quaternion::Euler(kMainMenuCamera.euler));
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->fieldOfView = 50;
    cam->farClipPlane = 200;
    // The stands' models are drawn by the extra camera alone, on the tabs that show them.
    cam->cullingMask = ~(engine::LayerMask::Of(kShopStandLayer) | engine::LayerMask::Of(kShopIconLayer));
    // As a child with no offset, this camera follows the main one to every station. Its field of
    // view and far plane are copied so that both pictures line up; change them together.
    GameObject* carsGo = ctx.CreateGameObject("carsCamera", &camGo->transform());
    auto* cars = carsGo->AddComponent<engine::Camera>();
    cars->fieldOfView = cam->fieldOfView;
    cars->farClipPlane = cam->farClipPlane;
    cars->cullingMask = engine::LayerMask::Of(kShopStandLayer);
    // Clearing depth alone keeps the main camera's picture and draws the stand models over it,
    // with the higher depth value placing this camera second.
    cars->clearFlags = engine::CameraClearFlags::Depth;
    cars->depth = 1;
    carsGo->SetActive(false);

    GameObject* sun = ctx.CreateGameObject("Sun");
    sun->transform().SetRotation(Quaternion::Euler(50, -30, 0));
    auto* light = sun->AddComponent<engine::Light>();
    light->intensity = 1.1f;
    light->shadowDistance = 40;

    GameObject* floor = ctx.CreateGameObject("ShopFloor");
    // The box is 0.02 thick, so its top lies at -0.30, level with the undersides of the plinths.
    floor->transform().SetPosition({0, -0.31f, 0});
    floor->AddComponent<engine::MeshRenderer>(engine::Mesh::Box({200, 0.02f, 60}),
                                              engine::Material::Create({0.55f, 0.80f, 0.45f, 1}));
    Plinth(ctx, "PreviewPlinth", kPreviewAt, 2.2f, {1.0f, 0.86f, 0.45f, 1});
    Plinth(ctx, "CarStand", kCarStandAt, 3.2f, {0.85f, 0.88f, 0.95f, 1});
    Plinth(ctx, "GuardStand", kGuardStandAt, 2.0f, {0.85f, 0.88f, 0.95f, 1});

    GameObject* rig = BuildPreviewRig(ctx);
    // Not null here, because the rig was built without the bare option.
    auto* preview = rig->GetComponent<PlayerShopPreview>();
    // Facing the camera (the rig faces +z), a little turned so what it holds shows.
    const Quaternion facing = Quaternion::Euler(0, kPreviewYaw, 0);
    rig->transform().SetPosition(kPreviewAt);
    rig->transform().SetRotation(facing);
    // A separate marker with the rig's starting pose: the rig itself may be moved or turned, while
    // this keeps the place to return to.
    GameObject* playerPoint = ctx.CreateGameObject("ShopPlayerPoint");
    playerPoint->transform().SetPosition(kPreviewAt);
    playerPoint->transform().SetRotation(facing);

    // The stands turn their models three quarters towards the camera.
    auto stand = [&ctx](const char* name, Vector3 at, float yaw) {
        GameObject* go = ctx.CreateGameObject(name);
        go->transform().SetPosition(at);
        go->transform().SetRotation(Quaternion::Euler(0, yaw, 0));
        return &go->transform();
    };
    // The pivots must be set before a Display method is called, as StandCopy returns null without
    // one.
    preview->shopCarPivot = stand("shopCarPivot", kCarStandAt, 215);
    preview->petPivot = stand("petPivot", kCarStandAt, 200);
    preview->guardPivot = stand("guardPivot", kGuardStandAt, 180);

    ConnectShopPreview(screen, preview, &rig->transform(), Point(ctx, "ShopCameraPoint", kScreenCamera),
                       &playerPoint->transform());
    // It shares the rig's root with the preview, which ShowCharacter leaves active, so hiding the
    // character does not stop it.
    auto* mainStage = rig->AddComponent<MainMenuStage>();
    mainStage->backdrop = screen.menuBackground;
    mainStage->cameraPoint = Point(ctx, "MainMenuCameraPoint", kMainMenuCamera);
    mainStage->previewRoot = &rig->transform();
    mainStage->preview = preview;
    // Without a controller the stage still works for the menu, but no icon studio or camera
    // stations are made.
    if (ShopController* shop = screen.controller.get()) {
        shop->shopIcons = rig->AddComponent<ShopIconStudio>();
        // The controller receives the object, not the camera component, since the whole object
        // starts inactive and is what has to be switched on.
        shop->carsCamera = carsGo;
        shop->generalCameraStation = Point(ctx, "GeneralStation", kGeneralStation);
        shop->vehicleCameraStation = Point(ctx, "VehicleStation", kVehicleStation);
        shop->guardCameraStation = Point(ctx, "GuardStation", kGuardStation);
    }
    return preview;
}

}  // namespace game
