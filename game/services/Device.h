#pragma once
// The weak-device test: Android phones with less than 1800 MB of memory get lighter scenes.
namespace engine { class Context; }

namespace game {

struct DeviceInfo {
    bool isAndroid = false;
    int systemMemoryMB = 0;
};

class Device {
public:
    static constexpr int kWeakMemoryMB = 1800;

    // The stored graphics tier when the player chose one, else the running game's device
    // (simulated when set, else this machine).
    static bool isWeakDevice();
    static bool IsWeak(const DeviceInfo& info) { return info.isAndroid && info.systemMemoryMB < kWeakMemoryMB; }

    static DeviceInfo Current(engine::Context& ctx);
    // Pretends to be another device (--weak-device, tests).
    static void Simulate(engine::Context& ctx, DeviceInfo info);
    // A small Android phone.
    static void SimulateWeakDevice(engine::Context& ctx);
    static DeviceInfo ThisMachine();
};

}  // namespace game
