#pragma once
// Frame-rate and round-trip counter for development builds: two labels, "F:" and "P:", in a
// column on the left of the screen. A scene places it switched off (AddFrameCounter); it
// switches itself on in a development build, and its labels show only while it is on.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"

namespace engine { class Transform; }
namespace engine::ui { class Text; }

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

    // The network round-trip time in milliseconds; unset, the network service's (0 offline).
    std::function<int()> roundTripMs;
    // Where the two texts are drawn (AddFrameCounter makes them); unset, nothing is drawn.
    engine::Ref<engine::ui::Text> fpsText, pingText;

    std::string fpsLabel() const { return "F:" + std::to_string(currnetFPS); }
    std::string pingLabel() const { return "P:" + std::to_string(RoundTripMs()); }
    int RoundTripMs() const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void ShowLabels(bool show);
};

// Adds a frame counter with its labels under a canvas, switched off as a scene places it.
FPSLogger* AddFrameCounter(engine::Transform* canvasRoot);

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
