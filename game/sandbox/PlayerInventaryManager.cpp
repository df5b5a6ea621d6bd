/*
 * Lets a character create, pick up, carry, throw and remove one sandbox object at a time. The
 * owner's member decides and sends calls, which TakeHold and LetGo carry out on each member, so
 * the held object, its grab mark and the tether agree. While something is held, the owner's
 * LateUpdate places it from the pivot with holdOffset_ and holdTurn_, which TakeHold records and
 * SetRotationDelta updates. Start must have run inside a match before creating, picking up or
 * letting go does anything.
 */
#include "game/sandbox/PlayerInventaryManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Ray.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "game/arena/ArenaScript.h"
#include "game/character/CharacterMotor.h"
#include "game/core/GameTypes.h"
#include "game/match/GameController.h"
#include "game/sandbox/InventoryInput.h"
#include "game/catalog/DataModel.h"
#include "game/sandbox/InventoryObject.h"
#include "game/vehicles/Vehicle.h"
#include "game/zombies/ZombieBot.h"
#include "game/zombies/ZombieTemplates.h"

namespace game {

SandboxEvents& GetSandboxEvents(engine::Context& ctx) { return ctx.Static<SandboxEvents>(); }

namespace {
// TakeHold gives the grab mark this name, and the newcomer message and ThrowItem find it again by
// the same name under the held object.
constexpr const char* kSelectionPoint = "SelectionPoint";
// The character's own capsule is never what it aims at.
constexpr engine::LayerMask kAimLayers = engine::kDefaultRaycastLayers & ~engine::LayerMask::Of(kPlayerLayer);

// A vector too short to have a direction gives zero instead of a division by almost nothing:
// UpdateDistance then stays put and ThrowItem throws with no speed.
engine::Vector3 UnitOrZero(engine::Vector3 v) {
    const float m = v.magnitude();
    return m < 0.00001f ? engine::Vector3::zero() : v / m;
}
// Whether the inventory lists this template among its cars and bikes.
bool IsVehicleItem(const std::string& templateName) {
    // Without a catalog nothing counts as a vehicle, so CreateItem applies the general object
    // limit.
    const DataModel* dm = DataModel::instance();
    if (!dm) return false;
    for (const InventoryCategory& cat : dm->InventoryCategories)
        if (cat.categoryType == InventoryCategoryType::Vehicles)
            for (const InventoryItemInfo& info : cat.items)
                if (info.objectName == templateName) return true;
    return false;
}
}  // namespace

PlayerInventaryManager::PlayerInventaryManager() {
    RegisterRpc(kItemSelectedRPC, &PlayerInventaryManager::ItemSelectedRPC);
    RegisterRpc(kDecelectItemRPC, &PlayerInventaryManager::DecelectItemRPC);
    RegisterRpc(kItemStateOnNew, &PlayerInventaryManager::UpdStateOnNew);
    RegisterRpc(kRemoveObject, &PlayerInventaryManager::RemoveObject);
}

CharacterMotor* PlayerInventaryManager::motor() const { return GetComponent<CharacterMotor>(); }
engine::NetworkView* PlayerInventaryManager::view() const { return GetComponent<engine::NetworkView>(); }
int PlayerInventaryManager::ownViewId() const {
    engine::NetworkView* v = view();
    return v ? v->viewID() : 0;
}
// Without a view this is false, the opposite of InventoryObject::isMine(): a character that cannot
// send calls must not act as an owner.
bool PlayerInventaryManager::isMine() const {
    engine::NetworkView* v = view();
    return v && v->isMine();
}
bool PlayerInventaryManager::active() const { return started_; }
// The reference alone is not enough: the object may have been let go or destroyed while it is
// still stored here.
bool PlayerInventaryManager::holding() const {
    const InventoryObject* o = currentItemObject.get();
    return o && o->isSelected();
}

void PlayerInventaryManager::Message(const std::string& text) {
    context().log().Info("{}", text);
    GetSandboxEvents(context()).MessageLogged.Raise(text);
}

// ---------------------------------------------------------------- lifecycle

void PlayerInventaryManager::Start() {
    // The menu's character has no match around it: nothing to do there.
    if (!GameController::instance()) return;
    started_ = true;
    // Copies subscribe too, because ownership is tested when the event comes and not here.
    joinedToken_ = GameController::NewPlayerJoined().Subscribe([this](CharacterMotor*) {
        // Only the holder's own member tells the newcomer; copies elsewhere would repeat it.
        if (!isMine()) return;
        InventoryObject* held = currentItemObject.get();
        // An object without a view id cannot be named to another member.
        if (!held || !held->viewID()) return;
        engine::Transform* mark = held->transform().Find(kSelectionPoint);
        // The grab mark is sent rather than the object's origin, so the newcomer's tether ends at
        // the same spot as everybody else's.
        const engine::Vector3 at = mark ? mark->position() : held->transform().position();
        if (engine::NetworkView* v = view()) v->RPC(kItemStateOnNew, net::RpcTarget::Others, held->viewID(), at);
    });
    if (CharacterMotor* m = motor()) {
        crashedToken_ = m->PlayerCrashed.Subscribe([this](CharacterMotor*) {
            if (isMine()) DeselectCurrentItem();
        });
    }
    CharacterMotor* m = motor();
    // Copies and bots stop here with inventoryInputController unset, which makes
    // ShowHoldingControls do nothing for them.
    if (!isMine() || (m && m->isBot())) return;
    // A map without the sandbox controls (a fighting map) simply has none to drive.
    if (InventoryInputController* input = InventoryInputController::Of(context())) {
        inventoryInputController = input;
        input->inventoryManager = this;
    }
    if (engine::Transform* pivot = itemPivotContainer.get(); pivot && bodyContainer)
        pivot->SetPosition(bodyContainer->position() + bodyContainer->forward() * kInitialPivotDistance);
    ShowHoldingControls(false);
}

void PlayerInventaryManager::OnDestroy() {
    // Without a completed Start there are no subscriptions to give back.
    if (!started_) return;
    GameController::NewPlayerJoined().Unsubscribe(joinedToken_);
    if (CharacterMotor* m = motor()) m->PlayerCrashed.Unsubscribe(crashedToken_);
    // Another character may have bound itself to the controls since, and its binding must stay.
    if (InventoryInputController* input = inventoryInputController.get(); input && input->inventoryManager.get() == this)
        input->inventoryManager.Reset();
}

// Only the owner places the held object. It follows the pivot rigidly: TakeHold stored its offset
// and turn in the pivot's frame, so moving or turning the pivot carries the object along.
void PlayerInventaryManager::LateUpdate() {
    if (!started_ || !isMine()) return;
    engine::Transform* pivot = itemPivotContainer.get();
    engine::Transform* body = bodyContainer.get();
    if (!pivot || !body) return;
    // Only the heading: the held object never tips with the body.
    const engine::Vector3 f = body->forward();
    // Heading in degrees from the flat part of the forward vector: (1, 0, 0) gives atan2(1, 0),
    // about 1.5708, times 57.29578, so 90.
    const float yaw = std::atan2(f.x, f.z) * 57.29578f;
    pivot->SetRotation(engine::Quaternion::Euler(0, yaw, 0));
    if (InventoryObject* held = currentItemObject.get(); held && held->isSelected())
        held->transform().SetPositionAndRotation(pivot->TransformPoint(holdOffset_), pivot->rotation() * holdTurn_);
}

// ---------------------------------------------------------------- aiming and spawning

engine::Ray PlayerInventaryManager::AimRay() const {
    if (engine::Camera* cam = engine::Camera::main(context())) {
        const InventoryInputController* input = inventoryInputController.get();
        // The window's aim mark wins over the centre of the view used below.
        if (input && input->hasAimPoint) return cam->ScreenPointToRay(input->aimScreenPoint);
        return cam->ViewportPointToRay({0.5f, 0.5f});
    }
    // No camera (a headless member): the character looks where its body faces.
    const engine::Transform* body = bodyContainer.get();
    if (!body) return {transform().position(), transform().forward()};
    return {body->position(), body->forward()};
}

// Puts the pivot where the aim ray meets the scene, or at the end of the ray when it meets
// nothing. CreateItem calls this just before spawning and reads the position back.
void PlayerInventaryManager::UpdatePivotContainerPos() {
    engine::Transform* pivot = itemPivotContainer.get();
    if (!pivot) return;
    const engine::Ray ray = AimRay();
    const float length = GameController::instance() && GameController::instance()->cameraMode == CameraMode::TPS
                             ? kSpawnRayTps : kSpawnRayFps;
    engine::RaycastHit hit;
    engine::PhysicsWorld* physics = engine::FindPhysics(context());
    if (physics && physics->Raycast(ray, hit, length, layerMaskForTarget & kAimLayers)) {
        engine::Vector3 p = hit.point;
        const float feet = transform().position().y;
        // A point further below the feet than the tolerance, such as the bottom of a pit, is
        // raised to foot height so that the object does not appear out of reach.
        if (p.y < feet - kFloorTolerance) p.y = feet;
        pivot->SetPosition(p);
    } else {
        pivot->SetPosition(ray.origin + ray.direction * length);
    }
}

// Returns null when refused. A returned object is not necessarily held: templates with
// shouldDeselectAfterCreation are let go before this returns.
InventoryObject* PlayerInventaryManager::CreateItem(const std::string& templateName) {
    if (!active() || !isMine() || holding()) return nullptr;
    engine::Context& ctx = context();
    engine::NetworkService* net = engine::GetNetwork(ctx);
    if (!net || !ctx.HasTemplate(templateName)) return nullptr;

    // Zombies walk about and hunt: a few are fun, a crowd drowns the scene.
    const bool zombie = zombies::IsZombieTemplate(templateName);
    // Counted before the new one is made, hence >=: with kMaxZombieFigures already there, one more
    // would exceed the limit.
    if (zombie && static_cast<int>(ctx.FindObjectsOfType<zombies::InvZombie>().size()) >= kMaxZombieFigures) {
        ctx.log().Info("Too many zombies in the scene!");
        GetSandboxEvents(ctx).MessageLogged.Raise(kTooManyZombies);
        return nullptr;
    }

    const ArenaScript* arena = ArenaScript::instance();
    std::vector<InventoryObject*> all = ctx.FindObjectsOfType<InventoryObject>();
    auto removeOneOf = [&](const std::vector<InventoryObject*>& free) {
        // The list must not be empty, and both callers check that first.
        InventoryObject* gone = free[static_cast<size_t>(ctx.random().Range(0, static_cast<int>(free.size())))];
        // Sent to all because the chosen object may belong to another member, and RemoveObject
        // destroys it only on its owner's.
        if (engine::NetworkView* v = view()) v->RPC(kRemoveObject, net::RpcTarget::All, gone->viewID());
    };
    if (IsVehicleItem(templateName)) {
        // Every vehicle of the scene counts, the map's parked ones too; only a free one makes room.
        const int maxVehicles = arena ? arena->maxVehiclesCount : 10;
        std::vector<Vehicle*> vehicles = ctx.FindObjectsOfType<Vehicle>();
        // At most one vehicle goes for each one made. With a limit of 10 and 10 in the scene, one
        // is removed and the count returns to 10; with 12 already parked it stays at 12.
        if (static_cast<int>(vehicles.size()) >= maxVehicles) {
            std::vector<InventoryObject*> free;
            for (Vehicle* v : vehicles)
                if (v->AreFreeForSitting())
                    if (auto* o = v->GetComponent<InventoryObject>(); o && o->viewID() && !o->isSelected()) free.push_back(o);
            // Every vehicle is occupied, held or without a usable view id, so the new one is
            // refused.
            if (free.empty()) {
                context().log().Info("Too many vehicles in the scene!");
                GetSandboxEvents(ctx).MessageLogged.Raise(kTooManyVehiclesKey);
                return nullptr;
            }
            removeOneOf(free);
        }
    } else {
        const int maxObjects = arena ? arena->maxInvObjectsCount : 100;
        if (static_cast<int>(all.size()) >= maxObjects) {
            // Vehicles go only by their own limit.
            std::vector<InventoryObject*> free;
            for (InventoryObject* o : all)
                if (!o->isSelected() && o->viewID() && !o->GetComponent<Vehicle>()) free.push_back(o);
            // Unlike vehicles, an object is still created when nothing is free to go, so this
            // limit can be passed.
            if (!free.empty()) removeOneOf(free);
        }
    }

    UpdatePivotContainerPos();
    engine::Transform* pivot = itemPivotContainer.get();
    // Without a pivot the object appears at the character itself.
    engine::Vector3 pos = pivot ? pivot->position() : transform().position();
    const engine::Quaternion rot = pivot ? pivot->rotation() : transform().rotation();

    engine::GameObject* made = net->Instantiate(templateName, pos, rot);
    InventoryObject* item = made ? made->GetComponent<InventoryObject>() : nullptr;
    if (!item) {
        // Only sandbox objects come out of the inventory.
        if (made) net->Destroy(made);
        return nullptr;
    }
    if (zombie || item->raycastGroundForSpawnPoint) {
        engine::RaycastHit hit;
        // The ray starts at the spawn point. When it finds no ground within kGroundRay, the object
        // stays where it was made.
        if (engine::PhysicsWorld* physics = engine::FindPhysics(ctx);
            physics && physics->Raycast(pos, engine::Vector3::down(), hit, kGroundRay, kAimLayers))
            made->transform().SetPosition(hit.point);
    }
    const engine::Vector3 size = item->Size();
    // Moved forward by half its length, so that the near end and not the middle sits at the aim
    // point: a length of 6, when above kLongObject, moves it by 3.
    if (size.z > kLongObject && pivot)
        made->transform().SetPosition(made->transform().position() + pivot->forward() * (size.z * 0.5f));

    // Such an object never enters the hand: no call is sent, currentItemObject stays as it was and
    // the holding controls stay hidden.
    if (item->shouldDeselectAfterCreation) {
        if (item->isPhysicsObject) made->transform().SetPosition(made->transform().position() + engine::Vector3{0, kPhysicsLift, 0});
        item->Deselect(ownViewId());
        return item;
    }
    // Marked as held before the call goes out, so that a limit check on this member cannot choose
    // it for removal in the meantime.
    item->SetSelected(true);
    ShowHoldingControls(true);
    // The object's own position serves as the grab point, so TakeHold puts the pivot on it and the
    // hold offset comes out as zero.
    if (engine::NetworkView* v = view()) v->RPC(kItemSelectedRPC, net::RpcTarget::All, item->viewID(), ownViewId(), made->transform().position());
    return item;
}

// ---------------------------------------------------------------- the owner's operations

void PlayerInventaryManager::SelectItemInFront() {
    if (!active() || !isMine() || holding()) return;
    engine::PhysicsWorld* physics = engine::FindPhysics(context());
    if (!physics) return;
    engine::RaycastHit hit;
    if (!physics->Raycast(AimRay(), hit, kPickUpRay, kAimLayers) || !hit.collider) return;
    InventoryObject* item = hit.collider->gameObject().GetComponent<InventoryObject>();
    // A part of a larger object: the object is the one its body belongs to.
    if (!item && hit.rigidbody) item = hit.rigidbody->GetComponent<InventoryObject>();
    // An object in somebody's hands is refused, and so is a car with a driver, since its
    // isSelected() covers both. The view is needed because its id is what the call carries.
    if (!item || item->isSelected() || !item->isSelectable || !item->networkView) return;
    engine::NetworkView* itemView = item->networkView.get();
    // The point that was hit becomes the grab point, so the object is held where it was aimed at
    // and not by its origin.
    if (engine::NetworkView* v = view()) v->RPC(kItemSelectedRPC, net::RpcTarget::All, itemView->viewID(), ownViewId(), hit.point);
    // A map's own object has no owner yet: ask all the same.
    if (!itemView->isMine()) itemView->RequestOwnership();
    ShowHoldingControls(true);
}

// Only sends the call; the release itself happens in LetGo on each member that receives it.
// Calling this with nothing held is harmless, as LetGo then just hides the tether and the
// controls.
void PlayerInventaryManager::DeselectCurrentItem() {
    if (!active() || !isMine()) return;
    if (engine::NetworkView* v = view()) v->RPC(kDecelectItemRPC, net::RpcTarget::All, ownViewId());
}

void PlayerInventaryManager::UpdateDistance(int sign) {
    engine::Transform* pivot = itemPivotContainer.get();
    engine::Transform* body = bodyContainer.get();
    if (!pivot || !body) return;
    const engine::Vector3 d = UnitOrZero(pivot->position() - body->position());
    // A sign of 1 moves the pivot away from the body and -1 towards it, at kDistanceSpeed units
    // per second whatever the frame rate. The held object follows in LateUpdate.
    pivot->SetPosition(pivot->position() + d * (kDistanceSpeed * context().time().deltaTime * static_cast<float>(sign)));
}

// Sends no release call: the network destruction takes the object away on the other members. The
// grab mark is its child and goes with it, which makes their tethers hide themselves.
void PlayerInventaryManager::RemoveSelectedItem() {
    if (!active() || !isMine()) return;
    if (InventoryConnectionLine* line = connectionLine.get()) line->Show(false);
    // Read before the reference is cleared below, as the destruction still needs it.
    InventoryObject* item = currentItemObject.get();
    // Gone at once for every later test, not at the end of the frame.
    currentItemObject.Reset();
    if (item) {
        if (engine::NetworkService* net = engine::GetNetwork(context())) net->Destroy(&item->gameObject());
    }
    ShowHoldingControls(false);
}

// Only the horizontal part of the drag turns the object; delta.y has no effect.
void PlayerInventaryManager::SetRotationDelta(engine::Vector2 delta) {
    InventoryObject* item = currentItemObject.get();
    engine::Transform* pivot = itemPivotContainer.get();
    if (!item || !pivot) return;
    // The pivot's up taken in the object's own axes: a tilted object turns about its own tilt.
    item->transform().Rotate(pivot->up(), delta.x * kRotationFactor, engine::Space::Self);
    // Stores the new turn relative to the pivot. Without this the next LateUpdate would put the
    // object back to its old rotation.
    holdTurn_ = engine::Quaternion::Inverse(pivot->rotation()) * item->transform().rotation();
}

void PlayerInventaryManager::ThrowItem(float strengthK) {
    if (!active() || !isMine()) return;
    InventoryObject* item = currentItemObject.get();
    if (!item) return;
    // A mesh that is not convex is only put down and gets no velocity.
    if (const auto* mesh = item->GetComponent<engine::MeshCollider>(); mesh && !mesh->convex()) {
        DeselectCurrentItem();
        return;
    }
    // The throw runs from the tether's start, or the body without one, towards the grab mark. Both
    // are read while the object is still held, because the release clears currentItemObject.
    engine::Vector3 from = bodyContainer ? bodyContainer->position() : transform().position();
    if (InventoryConnectionLine* line = connectionLine.get(); line && line->startPos) from = line->startPos->position();
    engine::Vector3 to = item->transform().position();
    if (engine::Transform* mark = item->transform().Find(kSelectionPoint)) to = mark->position();
    const engine::Vector3 dir = UnitOrZero(to - from);
    // Outlives the release, and reads as null should the object be destroyed by it.
    engine::Ref<InventoryObject> keep(item);
    // The release comes before the throw: while the object counts as held, LateUpdate would keep
    // pulling it back to the pivot.
    DeselectCurrentItem();
    // A strength below kMinThrowStrength counts as that minimum, so a strengthK of 0 still gives a
    // speed of kMinThrowStrength * kThrowSpeedFactor.
    if (InventoryObject* thrown = keep.get()) thrown->Thow(dir * (std::max(strengthK, kMinThrowStrength) * kThrowSpeedFactor));
}

// ---------------------------------------------------------------- calls

void PlayerInventaryManager::ItemSelectedRPC(int itemViewId, int selectorViewId, engine::Vector3 grabPoint) {
    // Only this character takes hold through its own view; another id would act for somebody else.
    if (selectorViewId != ownViewId()) {
        context().log().Warn("ItemSelectedRPC for view {} on view {}: ignored", selectorViewId, ownViewId());
        return;
    }
    TakeHold(itemViewId, grabPoint);
}

void PlayerInventaryManager::UpdStateOnNew(int itemViewId, engine::Vector3 grabPoint) {
    // Tells a newcomer what the holder carries; its own member already knows.
    if (isMine()) return;
    TakeHold(itemViewId, grabPoint);
}

// Takes hold on this member, whether it owns the character or only shows it. The mark, the held
// flag and the tether are set for both; the pivot and the buttons are the owner's alone.
void PlayerInventaryManager::TakeHold(int itemViewId, engine::Vector3 grabPoint) {
    // The point may come from another member; a value that is not finite would spoil the position
    // of the mark and, through it, of the pivot and the object.
    if (!active() || !engine::Finite(grabPoint)) return;
    engine::Context& ctx = context();
    // One mark is reused from hold to hold. It is made anew only when it was destroyed together
    // with the object it hung on.
    if (!tempPoint) tempPoint = ctx.CreateGameObject(kSelectionPoint);
    engine::Transform& mark = tempPoint->transform();
    // Taken off the previous object first, so that it does not stay attached there when the new
    // view turns out to be unusable.
    mark.SetParent(nullptr, true);
    mark.SetPosition(grabPoint);
    if (itemPivotContainer) mark.SetRotation(itemPivotContainer->rotation());
    engine::NetworkService* net = engine::GetNetwork(ctx);
    engine::NetworkView* itemView = net ? net->FindView(itemViewId) : nullptr;
    // Only sandbox objects can be held: a character's or anything else's view is refused.
    InventoryObject* item = itemView ? itemView->GetComponent<InventoryObject>() : nullptr;
    if (!item) return;
    currentItemObject = item;
    item->Select(ownViewId());
    // Keeps its world position while becoming a child, so from now on it travels with the object
    // and the tether with it.
    mark.SetParent(&item->transform(), true);
    if (InventoryConnectionLine* line = connectionLine.get()) {
        line->Show(true);
        line->SetEndPos(&mark);
    }
    if (!isMine()) return;
    if (engine::Transform* pivot = itemPivotContainer.get()) {
        // The pivot moves onto the grab point before the offset is measured, otherwise the object
        // would jump. With the mark at (0, 1, 5), the object at (0, 0, 5) and a pivot without turn
        // or scale, the offset is (0, -1, 0), and LateUpdate gets (0, 0, 5) back.
        pivot->SetPosition(mark.position());
        holdOffset_ = pivot->InverseTransformPoint(item->transform().position());
        holdTurn_ = engine::Quaternion::Inverse(pivot->rotation()) * item->transform().rotation();
    }
    if (InventoryInputController* input = inventoryInputController.get()) {
        input->ShowSelectBtn(false);
        input->ShowDeselectBtn(true);
    }
}

void PlayerInventaryManager::DecelectItemRPC(int selectorViewId) {
    if (selectorViewId != ownViewId()) {
        context().log().Warn("DecelectItemRPC for view {} on view {}: ignored", selectorViewId, ownViewId());
        return;
    }
    LetGo();
}

// Also runs with nothing held or after the object was destroyed: the tether and the owner's
// controls are put away all the same. The reference is cleared last, since the release above needs
// it.
void PlayerInventaryManager::LetGo() {
    if (InventoryObject* item = currentItemObject.get()) {
        item->Deselect(ownViewId());
    }
    if (InventoryConnectionLine* line = connectionLine.get()) line->Show(false);
    if (isMine()) ShowHoldingControls(false);
    currentItemObject.Reset();
}

void PlayerInventaryManager::RemoveObject(int viewId) {
    engine::NetworkService* net = engine::GetNetwork(context());
    engine::NetworkView* target = net ? net->FindView(viewId) : nullptr;
    if (!target) return;
    // Only what the sender's limit may choose: a free sandbox object, never a character or a held one.
    InventoryObject* item = target->GetComponent<InventoryObject>();
    // A vehicle only when nobody drives it.
    Vehicle* vehicle = target->GetComponent<Vehicle>();
    // Checked again on arrival, because somebody may have picked the object up or got into the
    // vehicle since the sender chose it.
    const bool removable = item && !item->isSelected() && (!vehicle || vehicle->AreFreeForSitting());
    // Every member puts out who rides along before the owner's destruction reaches it: a character
    // attached to the vehicle would otherwise go with it.
    if (removable && vehicle) vehicle->PutOutSeated();
    // Other members have done their part by now; only the object's owner destroys it.
    if (!target->isMine()) return;
    if (!removable) {
        context().log().Warn("RemoveObject of view {}: not a free sandbox object, ignored", viewId);
        return;
    }
    net->Destroy(&target->gameObject());
}

void PlayerInventaryManager::ShowHoldingControls(bool holding) {
    // Set in Start for the local player's own character only, so for copies and bots this does
    // nothing.
    if (InventoryInputController* input = inventoryInputController.get()) input->OnItemSelected(holding);
}

}  // namespace game
