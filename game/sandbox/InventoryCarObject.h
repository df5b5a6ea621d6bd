#pragma once
// A car or motorbike that came out of the inventory: a sandbox object like any other, except that
// it counts as held while somebody drives it, and holding it switches its driving physics off.
#include "engine/core/Object.h"
#include "game/sandbox/InventoryObject.h"

namespace game {

class Vehicle;

class InventoryCarObject : public InventoryObject {
public:
    engine::Ref<Vehicle> myCar;

    // The vehicle on this object; looked up again whenever it is missing.
    Vehicle* car();

    // Held for editing, or driven (a driven car is never picked up nor removed).
    bool isSelected() const override;
    void SetSelected(bool selected) override;

    void Select() override;
    void Select(int senderViewId) override;
    void Deselect() override;
    void Deselect(int senderViewId) override;

protected:
    void Start() override;
};

// A motorbike: nothing of its own, told apart for the inventory.
class InventoryMotoObject : public InventoryCarObject {};

}  // namespace game
