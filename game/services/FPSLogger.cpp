#include "game/services/FPSLogger.h"

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "game/core/StorageController.h"

namespace game {

// Awake, not Start: a scene places the counter switched off, and a switched-off component never
// starts, so the development-build check has to come when the object wakes.
void FPSLogger::Awake() {
    StorageController* sc = StorageController::instance();
    if (sc && sc->isDevelopmentBuild) SetEnabled(true);
}

void FPSLogger::Update() {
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

void RotateObjest::Update() {
    const float dt = context().time().deltaTime;
    transform().Rotate(angles * dt, engine::Space::Self);
}

}  // namespace game
