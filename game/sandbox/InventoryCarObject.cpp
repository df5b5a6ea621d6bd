/*
 * Extends the sandbox hold to a vehicle. Every Select and Deselect of this class goes through
 * SetSelected, which copies the held flag into the vehicle. The forms that take a view id also
 * switch the driving physics and the rigidbody, but only when that id belongs to a view known on
 * this member.
 */
#include "game/sandbox/InventoryCarObject.h"

#include "engine/core/Context.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Rigidbody.h"
#include "game/vehicles/CarController.h"
#include "game/vehicles/Vehicle.h"

namespace game {

void InventoryCarObject::Start() {
    if (!myCar) myCar = GetComponent<CarController>();
}

Vehicle* InventoryCarObject::car() {
    if (!myCar) myCar = GetComponent<Vehicle>();
    return myCar.get();
}

bool InventoryCarObject::isSelected() const {
    if (InventoryObject::isSelected()) return true;
    const Vehicle* v = myCar.get();
    // A const method cannot store the lookup, so a missing reference is searched for again on each
    // call.
    if (!v) v = GetComponent<Vehicle>();
    return v && (v->isBusyByPlayer || v->Driver() != nullptr);
}

void InventoryCarObject::SetSelected(bool selected) {
    InventoryObject::SetSelected(selected);
    // Nobody gets in while it is carried.
    if (Vehicle* v = car()) v->heldForEditing = selected;
}

void InventoryCarObject::Select() {
    if (isSelectable) SetSelected(true);
}

void InventoryCarObject::Select(int senderViewId) {
    if (!isSelectable) return;
    SetSelected(true);
    engine::NetworkService* net = engine::GetNetwork(context());
    // The car is already marked as held here, so an unknown sender leaves it held with its physics
    // untouched.
    if (!net || !net->FindView(senderViewId)) return;
    if (Vehicle* v = car()) v->EnablePhysics(false);
    if (engine::Rigidbody* body = rb.get()) {
        body->SetKinematic(true);
        body->SetUseGravity(false);
    }
}

void InventoryCarObject::Deselect() { SetSelected(false); }

void InventoryCarObject::Deselect(int senderViewId) {
    SetSelected(false);
    engine::NetworkService* net = engine::GetNetwork(context());
    engine::NetworkView* sender = net ? net->FindView(senderViewId) : nullptr;
    if (!sender) return;
    Vehicle* v = car();
    if (sender->isMine() && v) v->EnablePhysics(true);
    // Put down it drives and falls again; a copy keeps following its owner's stream.
    if (engine::Rigidbody* body = rb.get()) {
        // Without a vehicle component this is false and the body falls.
        const bool follows = v && !v->IsMine();
        body->SetKinematic(follows);
        body->SetUseGravity(!follows);
    }
}

}  // namespace game
