/*
 * Identifies a sandbox object by looking its template name up in the catalog, then keeps its
 * rigidbody in step with being held, let go or thrown. Awake settles both; a copy owned elsewhere
 * is made kinematic there. Deselect without an argument restores gravity, while the form with a
 * view id leaves it alone. PlayerInventaryManager lets go first and calls Thow after that.
 */
#include "game/sandbox/InventoryObject.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/catalog/DataModel.h"

namespace game {

// "Wooden Box(Clone)(Clone)" becomes "WoodenBox": each "(Clone)", 7 characters long, is cut first,
// then the spaces.
std::string InventoryItem::TemplateNameFromObjectName(std::string_view objectName) {
    std::string name(objectName);
    for (size_t at; (at = name.find("(Clone)")) != std::string::npos;) name.erase(at, 7);
    std::erase(name, ' ');
    return name;
}

std::string InventoryItem::templateName() const {
    return _templateName.empty() ? TemplateNameFromObjectName(gameObject().name()) : _templateName;
}

void InventoryObject::Awake() {
    // What it is, from the catalog: the same on every copy, whoever made it.
    if (const DataModel* dm = DataModel::instance()) {
        const std::string name = templateName();
        // The search runs on after a match, so with a name listed twice the later entry wins;
        // without a match the fields keep their values.
        for (const InventoryCategory& cat : dm->InventoryCategories)
            for (const InventoryItemInfo& info : cat.items)
                if (info.objectName == name) {
                    id = info.id;
                    categoryId = cat.id;
                    category = cat.categoryType;
                    order = info.order;
                }
    }
    // Must come before the isMine() test below, which takes an object without a view as its own.
    networkView = GetComponent<engine::NetworkView>();
    rb = GetComponent<engine::Rigidbody>();
    if (isPhysicsObject && !rb) rb = gameObject().AddComponent<engine::Rigidbody>();
    if (engine::Rigidbody* body = rb.get()) {
        if (isMine()) {
            body->SetKinematic(!isPhysicsObject);
            body->SetUseGravity(isPhysicsObject);
        } else {
            // Copies follow their owner's stream.
            body->SetKinematic(true);
            body->SetUseGravity(false);
        }
    }
}

bool InventoryObject::isMine() const {
    const engine::NetworkView* v = networkView.get();
    return !v || v->isMine();
}

int InventoryObject::viewID() const {
    const engine::NetworkView* v = networkView.get();
    return v ? v->viewID() : 0;
}

engine::Vector3 InventoryObject::Size() const {
    const engine::Collider* c = GetComponent<engine::Collider>();
    if (!c) return engine::Vector3::one();
    const engine::Vector3 s = c->bounds().size();
    if (s.x > 0 || s.y > 0 || s.z > 0) return s;
    // Not in the physics world yet: a box knows its size all the same.
    if (const auto* box = dynamic_cast<const engine::BoxCollider*>(c)) {
        const engine::Vector3 scale = transform().lossyScale();
        // A box of size (2, 1, 4) scaled by (0.5, 1, 1) gives (1, 1, 4).
        return {box->size().x * scale.x, box->size().y * scale.y, box->size().z * scale.z};
    }
    return engine::Vector3::one();
}

void InventoryObject::Select() {
    SetSelected(true);
    if (engine::Rigidbody* body = rb.get()) {
        body->SetKinematic(true);
        body->SetUseGravity(false);
    }
}

void InventoryObject::Select(int) { Select(); }

void InventoryObject::Deselect() {
    SetSelected(false);
    if (engine::Rigidbody* body = rb.get()) {
        body->SetKinematic(!isPhysicsObject);
        body->SetUseGravity(isPhysicsObject);
    }
}

// Gravity is left as it stands: off after a Select, but as Awake set it for an object let go
// without ever being selected.
void InventoryObject::Deselect(int) {
    SetSelected(false);
    // Gravity stays off: a let-go object stays where it was put until something pushes it, so
    // players can build in the air. Only a throw turns gravity on.
    if (engine::Rigidbody* body = rb.get(); body && isMine()) body->SetKinematic(!isPhysicsObject);
}

// Makes even an object with isPhysicsObject false move freely; its next Deselect turns it
// kinematic again.
void InventoryObject::Thow(engine::Vector3 velocity) {
    if (!rb) rb = gameObject().AddComponent<engine::Rigidbody>();
    engine::Rigidbody* body = rb.get();
    body->SetKinematic(false);
    body->SetUseGravity(true);
    body->SetVelocity(velocity);
}

void InventoryObject::OnCollisionExit(const engine::Collision&) {
    if (isMine()) return;
    // Each new contact that ends restarts the wait, so the stop comes kVelocityFadeDelay seconds
    // after the last one.
    if (fadeVelCrt_) StopSequence(fadeVelCrt_);
    fadeVelCrt_ = StartSequence(FadeVelocity());
}

// Nothing fades gradually: after the wait both velocities are set to zero in one step.
engine::Sequence InventoryObject::FadeVelocity() {
    co_await engine::Seconds{kVelocityFadeDelay};
    if (engine::Rigidbody* body = rb.get()) {
        body->SetVelocity({});
        body->SetAngularVelocity({});
    }
}

}  // namespace game
