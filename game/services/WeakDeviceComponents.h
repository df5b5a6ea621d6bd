#pragma once
// Scene parts that react to a weak device once, when their object starts.
#include "engine/core/Component.h"

namespace game {

// Implemented by whatever draws an object, so the weak-device pass can turn its shadows off
// without this code knowing the renderer.
class IShadowCaster {
public:
    virtual ~IShadowCaster() = default;
    virtual void SetCastShadows(bool on) = 0;
    virtual void SetReceiveShadows(bool on) = 0;
};

class ContentOptimizer : public engine::Component {
public:
    bool DestroyIfWeakDevice = false;
    bool DestroyIfStrongDevice = false;

protected:
    void Start() override;
};

class DisableOnWeak : public engine::Component {
protected:
    void Start() override;
};

// Marks a build's scene settings; no behaviour.
class AppBuildSettings : public engine::Component {};

}  // namespace game
