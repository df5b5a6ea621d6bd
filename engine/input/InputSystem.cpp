/*
 * Hooks one Input to the context's dispatch event for as long as the object lives, handing it a
 * fresh batch of backend events on each call.
 */
#include "engine/input/InputSystem.h"

#include "engine/core/Context.h"

namespace engine {

InputSystem::InputSystem(Context& context, std::unique_ptr<InputBackend> backend)
    : context_(context), backend_(std::move(backend)) {
    token_ = context_.onNetworkDispatch.Subscribe([this] { Update(); });
}

InputSystem::~InputSystem() { context_.onNetworkDispatch.Unsubscribe(token_); }

void InputSystem::Update() {
    Input& in = Input::Of(context_);
    events_.clear();
    live_.clear();
    bool haveLive = false;
    if (backend_) {
        in.simulateTouchWithMouse = backend_->mouseActsAsTouch();
        backend_->Poll(context_.time().unscaledTime, events_);
        haveLive = backend_->LiveTouches(live_);
    }
    // Null means the backend cannot list fingers; an empty list means none are down.
    in.BeginFrame(context_.time().unscaledDeltaTime, events_, haveLive ? &live_ : nullptr);
}

}  // namespace engine
