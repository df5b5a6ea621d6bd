#include "game/services/FPSLogger.h"

#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/ui/UI.h"
#include "game/persistence/StorageController.h"

namespace game {

namespace ui = engine::ui;

// Awake, not Start: a scene places the counter switched off, and a switched-off component never
// starts, so the development-build check has to come when the object wakes.
void FPSLogger::Awake() {
    StorageController* sc = StorageController::instance();
    if (sc && sc->isDevelopmentBuild) SetEnabled(true);
}

void FPSLogger::OnEnable() { ShowLabels(true); }
void FPSLogger::OnDisable() { ShowLabels(false); }

void FPSLogger::ShowLabels(bool show) {
    for (ui::Text* t : {fpsText.get(), pingText.get()})
        if (t) t->gameObject().SetActive(show);
}

int FPSLogger::RoundTripMs() const {
    if (roundTripMs) return roundTripMs();
    engine::NetworkService* net = engine::GetNetwork(const_cast<FPSLogger*>(this)->context());
    if (!net || !net->client().IsConnected()) return 0;
    const double ms = net->client().RoundTripMs();
    return std::isfinite(ms) && ms > 0 && ms < 1e6 ? static_cast<int>(ms) : 0;
}

void FPSLogger::Update() {
    // Text only changes when the figure does, so the labels are not laid out every frame.
    if (ui::Text* t = fpsText.get(); t && t->text != fpsLabel()) t->text = fpsLabel();
    if (ui::Text* t = pingText.get(); t && t->text != pingLabel()) t->text = pingLabel();
    const float dt = context().time().deltaTime;
    // A paused or zero-length frame says nothing about the rate (and would divide by zero).
    if (!(dt > 0)) return;
    frames += 1;
    accum += context().time().timeScale / dt;
    timeLeft -= dt;
    if (timeLeft <= 0) {
        const float avg = accum / static_cast<float>(frames);
        currnetFPS = avg < 1e9f ? static_cast<int>(avg) : 1000000000;
        if (currnetFPS < minFPS) minFPS = currnetFPS;
        if (currnetFPS > maxFPS) maxFPS = currnetFPS;
        accum = 0;
        frames = 0;
        timeLeft = FpsUpdateInterval;
    }
}

FPSLogger* AddFrameCounter(engine::Transform* canvasRoot) {
    engine::GameObject* go = ui::CreateObject(canvasRoot, "FPSLogger");
    // A column at the left edge whose top sits 0.525 of the screen's height down.
    ui::RectTransform* column = ui::RectOf(*go);
    const float line = FPSLogger::kFontSize + 8;
    column->anchorMin = column->anchorMax = {0, 1 - FPSLogger::kTopFraction};
    column->pivot = {0, 1};
    column->anchoredPosition = {8, 0};
    column->sizeDelta = {FPSLogger::kColumnWidth, 2 * line};
    go->SetActive(false);
    auto* fps = go->AddComponent<FPSLogger>();
    fps->SetEnabled(false);
    // Hidden until the counter is on; readable over the sky and the streets alike.
    auto label = [&](float top) {
        ui::Text* t = ui::CreateText(&go->transform(), "", FPSLogger::kFontSize, engine::Color::white(),
                                     ui::TextAnchor::MiddleLeft, true, {FPSLogger::kColumnWidth, line});
        t->raycastTarget = false;
        ui::RectOf(t->gameObject())->Place({0, 1}, {0, -top}, {FPSLogger::kColumnWidth, line});
        auto* outline = t->gameObject().AddComponent<ui::Outline>();
        outline->effectColor = engine::Color(0, 0, 0, 0.8f);
        t->gameObject().SetActive(false);
        return t;
    };
    fps->fpsText = label(0);
    fps->pingText = label(line);
    fps->fpsText->text = fps->fpsLabel();
    fps->pingText->text = fps->pingLabel();
    go->SetActive(true);
    return fps;
}

void RotateObjest::Update() {
    const float dt = context().time().deltaTime;
    transform().Rotate(angles * dt, engine::Space::Self);
}

}  // namespace game
