/*
 * Supplies the memory figure and platform behind the weak-device test, kept once per context. The
 * player's graphics tier is asked first; only Auto reaches the device's figures.
 */
#include "game/services/Device.h"

#include <optional>
#include <unistd.h>

#include "engine/core/Context.h"
#include "game/persistence/GameSettings.h"
#include "game/persistence/Prefs.h"

namespace game {

namespace {
struct DeviceStatics {
    // Also holds the real machine's reading once Current has filled it, so the hardware is queried
    // once.
    std::optional<DeviceInfo> simulated;
};
}  // namespace

DeviceInfo Device::ThisMachine() {
    DeviceInfo info;
#if defined(__ANDROID__)
    info.isAndroid = true;
#endif
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 on failure, which leaves 0 MB. Otherwise 524288 pages of 4096 bytes give
    // 2048 MB.
    if (pages > 0 && pageSize > 0)
        info.systemMemoryMB = static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
    return info;
}

DeviceInfo Device::Current(engine::Context& ctx) {
    auto& s = ctx.Static<DeviceStatics>();
    if (!s.simulated) s.simulated = ThisMachine();
    return *s.simulated;
}

void Device::Simulate(engine::Context& ctx, DeviceInfo info) { ctx.Static<DeviceStatics>().simulated = info; }

void Device::SimulateWeakDevice(engine::Context& ctx) { Simulate(ctx, DeviceInfo{true, 1024}); }

bool Device::isWeakDevice() {
    // The player's graphics setting wins over the memory test either way.
    switch (settings::StoredGraphicsTier()) {
        case GraphicsTier::Low: return true;
        case GraphicsTier::High: return false;
        case GraphicsTier::Auto: break;
    }
    return IsWeak(Current(CurrentContext()));
}

}  // namespace game
