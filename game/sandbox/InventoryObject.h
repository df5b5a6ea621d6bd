#pragma once
// What every spawnable sandbox object carries: what it is (InventoryItem) and how it behaves when
// somebody picks it up, lets it go or throws it (InventoryObject).
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"
#include "engine/core/Vector3.h"
#include "engine/physics/PhysicsTypes.h"
#include "game/catalog/Catalog.h"
#include "game/core/Selectable.h"

namespace engine { class NetworkView; class Rigidbody; }

namespace game {

class InventoryItem : public engine::Component {
public:
    uint8_t id = 0;           // index in its category after the catalog's sort
    uint8_t categoryId = 0;
    InventoryCategoryType category = InventoryCategoryType::Props;
    engine::Vector3 pos;      // saved-map records only
    engine::Vector3 rot;
    int order = 0;
    std::string _templateName;

    // `_templateName`, or for an object that never passed through the catalog its own name
    // without "(Clone)" and spaces.
    std::string templateName() const;
    static std::string TemplateNameFromObjectName(std::string_view objectName);
};

class InventoryObject : public InventoryItem, public ISelectable, public engine::ICollisionListener {
public:
    static constexpr float kVelocityFadeDelay = 2.0f;

    // ---- template settings
    bool shouldDeselectAfterCreation = false;
    bool isPhysicsObject = true;
    bool isSelectable = true;
    bool raycastGroundForSpawnPoint = false;
    std::string itemIcon;

    engine::Ref<engine::NetworkView> networkView;
    engine::Ref<engine::Rigidbody> rb;

    virtual bool isSelected() const { return _isSelected; }
    virtual void SetSelected(bool selected) { _isSelected = selected; }
    // Twice the half-extents of the object's own collider in world space; (1, 1, 1) without one.
    engine::Vector3 Size() const;

    void Select() override;
    void Select(int senderViewId) override;
    void Deselect() override;
    void Deselect(int senderViewId) override;
    // Clears the held flag only.
    void Deselected() { _isSelected = false; }
    void Thow(engine::Vector3 velocity);
    void OnCollisionExit(const engine::Collision&) override;

    bool isMine() const;
    int viewID() const;

protected:
    void Awake() override;

private:
    engine::Sequence FadeVelocity();
    bool _isSelected = false;
    engine::SequenceHandle fadeVelCrt_;
};

}  // namespace game
