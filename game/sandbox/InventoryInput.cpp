/*
 * Turns presses and drags into calls on whichever PlayerInventaryManager has bound itself to the
 * controller, and draws the tether of a held object. Nearer and farther run as a repeating
 * sequence from press to release, while a drag is gathered by the pointer handlers and turned into
 * one delta per Update. The tether works on its own: it reads its two end points each frame and
 * hides itself when the far one is gone.
 */
#include "game/sandbox/InventoryInput.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderers.h"
#include "game/sandbox/PlayerInventaryManager.h"

namespace game {

namespace {
struct SandboxControls {
    engine::Ref<InventoryInputController> controller;
};
void SetShown(const engine::Ref<engine::GameObject>& go, bool show) {
    if (engine::GameObject* g = go.get()) g->SetActive(show);
}
}  // namespace

// Null until a controller has woken in this context, and again once the registered one is
// destroyed.
InventoryInputController* InventoryInputController::Of(engine::Context& ctx) {
    SandboxControls* s = ctx.FindStatic<SandboxControls>();
    return s ? s->controller.get() : nullptr;
}

void InventoryInputController::Awake() { context().Static<SandboxControls>().controller = this; }

void InventoryInputController::OnDestroy() {
    StopDistance();
    // A controller that woke later may have taken the slot, so only the one still registered
    // clears it.
    if (SandboxControls* s = context().FindStatic<SandboxControls>(); s && s->controller.get() == this) s->controller.Reset();
}

void InventoryInputController::OnEnable() {
    // A later enable leaves the button as OnItemSelected last set it, because an object may still
    // be held.
    if (!firstEnable_) return;
    firstEnable_ = false;
    ShowDeselectBtn(false);
}

void InventoryInputController::OnDisable() {
    // A button held while the controls go away never sends its release.
    StopDistance();
    fingerID = -1;
}

void InventoryInputController::SelectBtnClick() {
    if (PlayerInventaryManager* m = inventoryManager.get()) m->SelectItemInFront();
}

void InventoryInputController::DeselectBtnClick() {
    if (PlayerInventaryManager* m = inventoryManager.get()) m->DeselectCurrentItem();
    ShowSelectBtn(true);
    ShowDeselectBtn(false);
}

void InventoryInputController::PlusBtnUp() {
    context().log().Debug("PlusBtnUp");
    StopDistance();
}

void InventoryInputController::RemoveSelectedItemBtnClick() {
    if (PlayerInventaryManager* m = inventoryManager.get()) m->RemoveSelectedItem();
}

void InventoryInputController::OnThrowBtn(float strengthK) {
    if (PlayerInventaryManager* m = inventoryManager.get()) m->ThrowItem(strengthK);
}

void InventoryInputController::StartDistance(int sign) {
    // One sequence at a time: a second press (or the other button) replaces the first, which
    // could otherwise never be stopped and would carry the object away for good.
    StopDistance();
    distanceSeq_ = StartSequence(DistanceSequence(sign));
}

void InventoryInputController::StopDistance() {
    if (distanceSeq_) StopSequence(distanceSeq_);
    distanceSeq_ = {};
}

// The wait comes first, so a press let go before the next frame moves nothing. The loop has no end
// of its own: StopDistance has to stop it.
engine::Sequence InventoryInputController::DistanceSequence(int sign) {
    co_await engine::NextFrame{};
    while (true) {
        if (PlayerInventaryManager* m = inventoryManager.get()) m->UpdateDistance(sign);
        co_await engine::NextFrame{};
    }
}

void InventoryInputController::RotationAreaDown(int pointerId, engine::Vector2 screenPos) {
    context().log().Debug("GeneralListenerAreaTouchDown");
    fingerID = pointerId;
    // All three start at the same point, so the first Update does not jump from where the last
    // drag ended. Down at x 400 and moved to 412, the next Update yields a delta of 12.
    curTouchPos = prevTouchPos = pendingTouch_ = {screenPos.x, screenPos.y, 0};
}

void InventoryInputController::RotationAreaMove(int pointerId, engine::Vector2 screenPos) {
    // Another finger (one that went down elsewhere) never takes the drag over.
    if (pointerId != fingerID) return;
    pendingTouch_ = {screenPos.x, screenPos.y, 0};
}

void InventoryInputController::RotationAreaUp(int pointerId) {
    if (pointerId == fingerID) fingerID = -1;
    prevTouchPos = curTouchPos;
}

void InventoryInputController::Update() {
    const engine::GameObject* area = rotationPanel.get();
    if (!area || !area->activeInHierarchy()) return;
    prevTouchPos = curTouchPos;
    // With no finger down curTouchPos stays put, both positions are equal and the delta passed on
    // is zero.
    if (fingerID != -1) curTouchPos = pendingTouch_;
    rotationMouseDelta = {curTouchPos.x - prevTouchPos.x, curTouchPos.y - prevTouchPos.y};
    if (PlayerInventaryManager* m = inventoryManager.get()) m->SetRotationDelta(rotationMouseDelta);
}

void InventoryInputController::ShowSelectBtn(bool show) { SetShown(selectItemBtn, show); }
void InventoryInputController::ShowDeselectBtn(bool show) { SetShown(deselectItemBtn, show); }
void InventoryInputController::ShowDistanceButtons(bool show) {
    SetShown(plusMinusButtonsPanel, show);
    // The hold is over, so the repeat must not go on moving the pivot.
    if (!show) StopDistance();
}
void InventoryInputController::ShowRemoveItemButton(bool show) {
    SetShown(removeItemBtn, show);
    SetShown(throwBtn, show);
}
void InventoryInputController::ShowRotationPanel(bool show) {
    SetShown(rotationPanel, show);
    // A stale finger must not drive the next hold.
    if (!show) fingerID = -1;
}
void InventoryInputController::OnItemSelected(bool selected) {
    ShowSelectBtn(!selected);
    ShowDeselectBtn(selected);
    ShowDistanceButtons(selected);
    ShowRotationPanel(selected);
    ShowRemoveItemButton(selected);
}

// ---------------------------------------------------------------- the tether

void InventoryConnectionLine::Show(bool show) { gameObject().SetActive(show); }
bool InventoryConnectionLine::shown() const { return gameObject().activeSelf(); }
void InventoryConnectionLine::SetEndPos(engine::Transform* end) { endPos = end; }

void InventoryConnectionLine::LateUpdate() {
    engine::LineRenderer* line = lineRenderer.get();
    const engine::Transform* end = endPos.get();
    // The held object went, and its grab mark with it.
    if (!end) {
        Show(false);
        return;
    }
    if (!line) return;
    line->SetPositionCount(2);
    // Without a start point the tether leaves from this component's own position.
    line->positions[0] = startPos ? startPos->position() : transform().position();
    line->positions[1] = end->position();
}

}  // namespace game
