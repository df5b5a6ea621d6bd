/*
 * Subscribes to the context's press event and plays a library clip on each press, keeping the
 * subscription and clip name in one UiClickHook held by the context.
 */
#include "engine/audio/UiSounds.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/ui/Widgets.h"

namespace engine {

namespace {

struct UiClickHook {
    Context* context = nullptr;
    EventToken token;
    std::string clip;
    ~UiClickHook() {
        if (token && context)
            if (auto* presses = context->FindStatic<ui::UIPresses>()) presses->pressed.Unsubscribe(token);
    }
};

}  // namespace

void EnableUiClickSound(Context& context, std::string clipName) {
    // The presses first, so that the hook (created after them) goes before them.
    ui::UIPresses& presses = ui::UIPresses::Of(context);
    UiClickHook& hook = context.Static<UiClickHook>();
    hook.clip = std::move(clipName);
    // Already subscribed, so the new name is enough: the handler reads hook.clip and looks it up
    // at every press, which also finds clips added to the library after this call.
    if (hook.token) return;
    hook.context = &context;
    hook.token = presses.pressed.Subscribe([&context, &hook](ui::Selectable&) {
        AudioSystem& audio = AudioSystem::Of(context);
        audio.PlayUISound(audio.clips().Find(hook.clip));
    });
}

void DisableUiClickSound(Context& context) {
    auto* hook = context.FindStatic<UiClickHook>();
    if (!hook || !hook->token) return;
    ui::UIPresses::Of(context).pressed.Unsubscribe(hook->token);
}

}  // namespace engine
