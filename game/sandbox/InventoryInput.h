#pragma once
// The sandbox controls of the game window and the tether drawn while a character holds an object.
// InventoryInputController turns the select, deselect, remove, throw, nearer / farther buttons and
// the rotation area into calls of the local character's PlayerInventaryManager; the manager shows
// and hides the controls as it takes hold and lets go. The window builds the controls and binds
// them to the handlers; the controller registers itself with its context for the manager to find.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace engine { class GameObject; class LineRenderer; class Transform; }

namespace game {

class PlayerInventaryManager;

class InventoryInputController : public engine::Component {
public:
    // Scene settings: the control objects shown and hidden.
    engine::Ref<engine::GameObject> selectItemBtn, deselectItemBtn, removeItemBtn, throwBtn;
    engine::Ref<engine::GameObject> plusMinusButtonsPanel, rotationPanel;

    engine::Ref<PlayerInventaryManager> inventoryManager;
    engine::Vector2 rotationMouseDelta;
    int fingerID = -1;  // the finger dragging in the rotation area; 1 stands for the mouse
    engine::Vector3 prevTouchPos, curTouchPos;
    // Where the aim mark is on the screen, in pixels; set by the window (screen centre when unset).
    bool hasAimPoint = false;
    engine::Vector2 aimScreenPoint;

    static InventoryInputController* Of(engine::Context& ctx);

    // ---- handlers
    void SelectBtnClick();
    void DeselectBtnClick();
    void PlusBtnDown() { StartDistance(1); }
    void MinusBtnDown() { StartDistance(-1); }
    void PlusBtnUp();
    void MinusBtnUp() { StopDistance(); }
    void RemoveSelectedItemBtnClick();
    // Pointer down / up on the rotation area; `pointerId` is a finger id, or 1 for the mouse.
    void RotationAreaDown(int pointerId, engine::Vector2 screenPos);
    void RotationAreaUp(int pointerId);
    // The pointer's position this frame, for the finger being tracked (the window feeds it).
    void RotationAreaMove(int pointerId, engine::Vector2 screenPos);
    void OnThrowBtn(float strengthK);

    // ---- visibility
    void ShowSelectBtn(bool show);
    void ShowDeselectBtn(bool show);
    void ShowDistanceButtons(bool show);
    void ShowRemoveItemButton(bool show);
    void ShowRotationPanel(bool show);
    void OnItemSelected(bool selected);

    bool distanceRunning() const { return static_cast<bool>(distanceSeq_); }

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void StartDistance(int sign);
    void StopDistance();
    engine::Sequence DistanceSequence(int sign);
    engine::SequenceHandle distanceSeq_;
    engine::Vector3 pendingTouch_;
    bool firstEnable_ = true;
};

// The tether from the character to the grab point of the held object, on every member.
class InventoryConnectionLine : public engine::Component {
public:
    engine::Ref<engine::LineRenderer> lineRenderer;
    engine::Ref<engine::Transform> startPos;  // a point on the character; throws leave from it
    engine::Ref<engine::Transform> endPos;    // the held object's "SelectionPoint"

    void Show(bool show);
    void SetEndPos(engine::Transform* end);
    bool shown() const;

protected:
    void LateUpdate() override;
};

}  // namespace game
