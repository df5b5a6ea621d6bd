#pragma once
// Time sources. Servers and clients read time only through a Clock so that tests can step
// several members and a server in one thread deterministically.
#include <chrono>

namespace net {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;  // seconds, monotonic
};

class SteadyClock final : public Clock {
public:
    SteadyClock() : start_(std::chrono::steady_clock::now()) {}
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0.0) : now_(start) {}
    double Now() const override { return now_; }
    void Advance(double seconds) { now_ += seconds; }
    void Set(double seconds) { now_ = seconds; }

private:
    double now_;
};

}  // namespace net
