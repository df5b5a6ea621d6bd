#pragma once
// Frame time of one Context. Time values are doubles so long sessions keep their precision;
// per-frame deltas are floats, as game code uses them.
#include <chrono>
#include <cstdint>

namespace engine {

struct Time {
    float deltaTime = 0;          // scaled; inside FixedUpdate it is fixedDeltaTime
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;  // bounds the fixed-step catch-up after a stall
    double time = 0;                // scaled seconds since start
    double unscaledTime = 0;
    double fixedTime = 0;
    double timeSinceLevelLoad = 0;  // scaled seconds since the active scene loaded
    double realtimeSinceStartup = 0;
    int64_t frameCount = 0;
    bool inFixedStep = false;
};

// Where frame deltas come from: the wall clock, or a virtual clock that steps an exact dt.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the previous call (the first call returns 0 for a real clock).
    virtual double NextDelta() = 0;
    virtual bool isVirtual() const = 0;
};

class RealClock final : public Clock {
public:
    double NextDelta() override {
        auto now = std::chrono::steady_clock::now();
        double dt = started_ ? std::chrono::duration<double>(now - last_).count() : 0.0;
        started_ = true;
        last_ = now;
        return dt;
    }
    bool isVirtual() const override { return false; }

private:
    bool started_ = false;
    std::chrono::steady_clock::time_point last_{};
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double dt) : dt_(dt) {}
    void SetDelta(double dt) { dt_ = dt; }
    double NextDelta() override { return dt_; }
    bool isVirtual() const override { return true; }

private:
    double dt_;
};

}  // namespace engine
