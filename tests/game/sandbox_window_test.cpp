// The sandbox parts of the game window: the save dialog and its title, the pause card's save
// button, the control sets while holding and not, the distance buttons and the rotation drag.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "GameTestUtil.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "game/core/MatchState.h"
#include "game/persistence/Prefs.h"
#include "game/sandbox/GameSavingManager.h"
#include "game/sandbox/InventoryInput.h"
#include "game/ui/GameWindow.h"
#include "game/ui/MatchScreens.h"
#include "game/ui/SandboxWindow.h"

namespace {

using game::GameMode;

TEST(SaveGameTitle, TypedNameThenTwelveHourClock) {
    const struct { const char* typed; int h, m, s; const char* title; } cases[] = {
        {"My map", 15, 12, 45, "My map game_03:12:45"},
        {"x", 0, 5, 9, "x game_12:05:09"},
        {"noon", 12, 0, 0, "noon game_12:00:00"},
        {"a|||b|", 9, 30, 1, "ab game_09:30:01"},
        {"Дом \"мечты\"", 23, 59, 59, "Дом \"мечты\" game_11:59:59"},
    };
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_hour = c.h;
        t.tm_min = c.m;
        t.tm_sec = c.s;
        EXPECT_EQ(game::SaveGamePanel::ComposeTitle(c.typed, t), c.title);
    }
}

class SandboxWindowTest : public ::testing::Test {
protected:
    game::GameWindow* Window(GameMode mode) {
        game::GetMatchState(ctx.ctx()).gameType = mode;
        game::GameWindow* w = ctx.ctx().CreateGameObject("GameWindow")->AddComponent<game::GameWindow>();
        w->BuildControls();
        w->BuildSandboxControls();
        ctx.ctx().Step();
        return w;
    }
    game_test::GameContext ctx;
};

TEST_F(SandboxWindowTest, OnlyTheBuildingSandboxOffersToSaveAndTheDialogSaves) {
    EXPECT_FALSE(Window(GameMode::FunPhysics)->pauseWindow->saveButtonShown);
    EXPECT_FALSE(Window(GameMode::PvP)->pauseWindow->saveButtonShown);
    game::GameWindow* w = Window(GameMode::Sandbox);
    ASSERT_TRUE(w->pauseWindow->saveButtonShown);
    w->OnPause();
    w->pauseWindow->ShowSaveGamePanel(true);
    game::SaveGamePanel* panel = w->saveGamePanel.get();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->dialog->activeInHierarchy());
    panel->gameNameInput->SetText("tower|s");
    panel->OnSaveBtnClick();
    EXPECT_TRUE(panel->lastSaved);
    EXPECT_EQ(panel->lastTitle.rfind("towers game_", 0), 0u) << panel->lastTitle;
    EXPECT_FALSE(panel->dialog->activeSelf());
    EXPECT_EQ(game::GameSavingManager::GetSavedGamesList(), std::vector<std::string>{panel->lastTitle});
    EXPECT_FALSE(game::GameSavingManager::GetSavedText(panel->lastTitle).empty());
}

TEST_F(SandboxWindowTest, ControlSetsDistanceButtonsAndTheRotationDrag) {
    game::InventoryInputController* in = Window(GameMode::FunPhysics)->inventoryInputController.get();
    ASSERT_TRUE(in);
    auto shown = [](const engine::Ref<engine::GameObject>& g) { return g->activeSelf(); };
    for (bool holding : {true, false}) {
        in->OnItemSelected(holding);
        EXPECT_EQ(shown(in->selectItemBtn), !holding);
        for (const auto* g : {&in->deselectItemBtn, &in->removeItemBtn, &in->throwBtn, &in->plusMinusButtonsPanel, &in->rotationPanel})
            EXPECT_EQ(shown(*g), holding);
    }

    in->OnItemSelected(true);
    // A second press (two fingers) never leaves a sequence nobody can stop.
    in->PlusBtnDown();
    in->MinusBtnDown();
    in->PlusBtnUp();
    EXPECT_FALSE(in->distanceRunning());
    // Hidden while held down, the release never comes: the motion stops all the same.
    in->PlusBtnDown();
    in->OnItemSelected(false);
    EXPECT_FALSE(in->distanceRunning());

    in->OnItemSelected(true);
    in->RotationAreaDown(3, {100, 50});
    ctx.ctx().Step();
    in->RotationAreaMove(5, {400, 50});  // another finger, down elsewhere
    in->RotationAreaMove(3, {200, 60});
    ctx.ctx().Step();
    EXPECT_FLOAT_EQ(in->rotationMouseDelta.x, 100);
    EXPECT_FLOAT_EQ(in->rotationMouseDelta.y, 10);
    ctx.ctx().Step();
    EXPECT_FLOAT_EQ(in->rotationMouseDelta.x, 0);
    in->RotationAreaUp(3);
    EXPECT_EQ(in->fingerID, -1);
    // A finger left over from the last hold cannot drive the next one.
    in->RotationAreaDown(4, {0, 0});
    in->OnItemSelected(false);
    EXPECT_EQ(in->fingerID, -1);
}

// Controls that show together never lie over one another: in a car the sandbox's pick-up column
// stays under "Get out", and on foot the inventory button stays off the weapon widget.
TEST_F(SandboxWindowTest, ControlsShownTogetherDoNotOverlap) {
    game::GameWindow* w = Window(GameMode::Sandbox);
    const char* pairs[][2] = {
        {"LeaveCarButton", "SelectItemBtn"},     {"LeaveCarButton", "DeselectItemBtn"},
        {"LeaveCarButton", "RemoveItemBtn"},     {"LeaveCarButton", "InventoryCallBtn"},
        {"LeaveCarButton", "CameraModeButton"},  {"InventoryCallBtn", "WeaponSelectionWidget"},
        {"InventoryCallBtn", "CameraModeButton"},
    };
    // Shown all at once, as the worst case of any state (hidden parts are not laid out).
    for (engine::ui::RectTransform* rt : w->gameObject().GetComponentsInChildren<engine::ui::RectTransform>(true))
        for (const auto& pair : pairs)
            for (const char* name : pair)
                if (rt->gameObject().name() == name)
                    for (engine::Transform* t = &rt->transform(); t && t != &w->transform(); t = t->parent()) t->gameObject().SetActive(true);
    for (engine::Vector2 screen : {engine::Vector2{1280, 720}, engine::Vector2{2340, 1080}}) {
        engine::ui::UISystem::Of(ctx.ctx()).SetScreenSizeOverride(screen);
        engine::ui::Canvas::ForceUpdateCanvases(ctx.ctx());
        auto rectOf = [&](const char* name) {
            for (engine::ui::RectTransform* rt : w->gameObject().GetComponentsInChildren<engine::ui::RectTransform>(true))
                if (rt->gameObject().name() == name) return rt->screenRect();
            ADD_FAILURE() << name << " missing";
            return engine::Rect{};
        };
        for (const auto& [a, b] : pairs) {
            const engine::Rect ra = rectOf(a), rb = rectOf(b);
            EXPECT_FALSE(ra.Overlaps(rb)) << screen.x << "x" << screen.y << ": " << a << " " << ra.ToString() << " over " << b
                                          << " " << rb.ToString();
        }
    }
}

}  // namespace
