/*
 * Trims a scene on start according to whether the current device counts as weak.
 */
#include "game/services/WeakDeviceComponents.h"

#include "engine/core/Context.h"
#include "game/services/Device.h"

namespace game {

// With both flags false, a weak device still loses its shadows, while a strong one changes
// nothing.
void ContentOptimizer::Start() {
    const bool weak = Device::IsWeak(Device::Current(context()));
    if (weak) {
        if (DestroyIfWeakDevice) context().Destroy(&gameObject());
        for (IShadowCaster* r : gameObject().GetComponentsInChildren<IShadowCaster>(true)) {
            r->SetCastShadows(false);
            r->SetReceiveShadows(false);
        }
    } else if (DestroyIfStrongDevice) {
        context().Destroy(&gameObject());
    }
}

void DisableOnWeak::Start() {
    if (Device::IsWeak(Device::Current(context()))) gameObject().SetActive(false);
}

}  // namespace game
