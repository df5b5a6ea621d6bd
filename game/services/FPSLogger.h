#pragma once
// Frame-rate and round-trip counter for development builds. Its labels are drawn once the UI
// toolkit exists; until then they are kept as texts.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"

namespace game {

class FPSLogger : public engine::Component {
public:
    float FpsUpdateInterval = 0.5f;
    float accum = 0;
    int frames = 0;
    float timeLeft = 0.5f;
    int currnetFPS = 0;
    int minFPS = 1000;
    int maxFPS = 0;

    static constexpr int kFontSize = 29;
    static constexpr float kColumnWidth = 100;
    static constexpr float kTopFraction = 0.525f;

    // The network round-trip time in milliseconds; 0 until the network service supplies it.
    std::function<int()> roundTripMs;

    std::string fpsLabel() const { return "F:" + std::to_string(currnetFPS); }
    std::string pingLabel() const { return "P:" + std::to_string(roundTripMs ? roundTripMs() : 0); }

protected:
    void Awake() override;
    void Update() override;
};

// Spins its object by `angles` degrees per second about its own axes.
class RotateObjest : public engine::Component {
public:
    engine::Vector3 angles{0, 0, 0};

    void Stop() { SetEnabled(false); }
    void StartRotating() { SetEnabled(true); }
    void SetSpeed(engine::Vector3 speeds) { angles = speeds; }

protected:
    void Update() override;
};

}  // namespace game
