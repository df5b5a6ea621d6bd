#pragma once
// The sandbox hands of a character, on every member's copy of it: creates objects from the
// inventory in front of the character, picks up the free object under the aim mark, carries it on
// a pivot that moves with the character, moves it nearer or farther, turns it, throws it and
// deletes it. Taking hold and letting go travel as calls on the character's own view; the picker
// also takes the object's view over, so its member moves the object and streams it from then on.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Layers.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Object.h"
#include "engine/core/Ray.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/network/Rpc.h"

namespace engine { class GameObject; class NetworkView; class Transform; }

namespace game {

class CharacterMotor;
class InventoryConnectionLine;
class InventoryInputController;
class InventoryObject;

// int item view id, int selector view id, Vector3 grab point; to all.
inline constexpr engine::RpcName kItemSelectedRPC{"ItemSelectedRPC"};
// int selector view id; to all.
inline constexpr engine::RpcName kDecelectItemRPC{"DecelectItemRPC"};
// int item view id, Vector3 grab point; to others, for a newcomer. The character's own call of
// this name takes other arguments and never reaches this component.
inline constexpr engine::RpcName kItemStateOnNew{"UpdStateOnNew"};
// int view id; to all: its owner destroys a free sandbox object to make room.
inline constexpr engine::RpcName kRemoveObject{"RemoveObject"};

// The vehicle limit's message, a localization key.
inline constexpr const char* kTooManyVehiclesKey = "too_many_vehicles";
// Zombie figures: at most this many zombies in the scene (survival ones count), and the refusal.
inline constexpr int kMaxZombieFigures = 5;
inline constexpr const char* kTooManyZombies = "too_many_zombies";  // a localization key

// What the sandbox says to the player (the game window shows it in its message log): a
// localization key, or a text shown as it is when no key has that name.
struct SandboxEvents {
    engine::Event<const std::string&> MessageLogged;
};
SandboxEvents& GetSandboxEvents(engine::Context& ctx);

class PlayerInventaryManager : public engine::Component, public engine::RpcReceiver {
public:
    static constexpr float kInitialPivotDistance = 2.95f;
    static constexpr float kSpawnRayTps = 5.0f;
    static constexpr float kSpawnRayFps = 2.5f;
    static constexpr float kFloorTolerance = 0.51f;
    static constexpr float kGroundRay = 250.0f;
    static constexpr float kLongObject = 3.0f;
    static constexpr float kPhysicsLift = 1.2f;
    static constexpr float kPickUpRay = 20.0f;
    static constexpr float kDistanceSpeed = 1.5f;
    static constexpr float kRotationFactor = -0.205f;
    static constexpr float kThrowSpeedFactor = 80.0f;
    static constexpr float kMinThrowStrength = 0.12f;
    static constexpr int kMaxZombieFigures = 5;

    PlayerInventaryManager();

    // ---- template settings
    engine::Ref<engine::Transform> bodyContainer;
    engine::Ref<engine::Transform> itemPivotContainer;
    engine::LayerMask layerMaskForTarget = engine::LayerMask::Everything();
    engine::Ref<InventoryConnectionLine> connectionLine;

    engine::Ref<InventoryObject> currentItemObject;
    engine::Ref<InventoryInputController> inventoryInputController;  // the owner's only
    engine::Ref<engine::GameObject> tempPoint;

    // ---- the owner's operations
    // Creates a copy of the template named `templateName` in front of the character. Null when
    // refused (holding something, a limit) or when the template cannot be created.
    InventoryObject* CreateItem(const std::string& templateName);
    void SelectItemInFront();
    void DeselectCurrentItem();
    void UpdateDistance(int sign);
    void RemoveSelectedItem();
    void SetRotationDelta(engine::Vector2 delta);
    void ThrowItem(float strengthK);

    // Where an object would be created now (moves the pivot there).
    void UpdatePivotContainerPos();
    bool holding() const;

    // ---- calls
    void ItemSelectedRPC(int itemViewId, int selectorViewId, engine::Vector3 grabPoint);
    void DecelectItemRPC(int selectorViewId);
    void UpdStateOnNew(int itemViewId, engine::Vector3 grabPoint);
    void RemoveObject(int viewId);

protected:
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    CharacterMotor* motor() const;
    engine::NetworkView* view() const;
    int ownViewId() const;
    bool isMine() const;
    bool active() const;  // in a match (not the menu's character)
    void TakeHold(int itemViewId, engine::Vector3 grabPoint);
    void LetGo();
    void ShowHoldingControls(bool holding);
    void Message(const std::string& text);
    engine::Ray AimRay() const;

    // The held object's pose in the pivot's space, kept on the holder's member: the object follows
    // the pivot without becoming the character's child (which would take it down with the character).
    engine::Vector3 holdOffset_;
    engine::Quaternion holdTurn_ = engine::Quaternion::identity();
    engine::EventToken joinedToken_, crashedToken_;
    bool started_ = false;
};

}  // namespace game
