/*
 * Opens the audio system for a run, loads the sound table into it, turns on the interface's click
 * and, when asked, starts capturing the mix. FinishGameAudio closes that capture and hands back
 * the reason for a failure as text. Both reach the AudioSystem through the Context, so the
 * capture's state lives there and nothing is kept here between the two calls.
 */
#include "apps/tumbletown/GameAudio.h"

#include <iostream>

#include "apps/tumbletown/GameApp.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/UiSounds.h"
#include "engine/core/Context.h"

namespace tumbletown {

bool StartGameAudio(engine::Context& ctx, const GameOptions& options, bool window, const std::string& dataRoot) {
    engine::AudioSystem& audio = engine::AudioSystem::Of(ctx);
    // Only a window plays out loud: headless runs (tests, bots, servers of scripts) stay quiet
    // and mix to the silent device, which still feeds a capture.
    engine::AudioOptions ao;
    ao.useDevice = window;
    ao.mute = options.mute;
    ctx.log().Info("sound: {}{}", audio.Open(ao), options.mute ? ", muted (--mute)" : "");

    const std::string table = dataRoot + "/sounds/clips.json";
    // Comes after Open, so the table is loaded for the sample rate of the opened system. Bad
    // entries are reported one by one, and the recipes that did load are still added.
    engine::ClipTableResult clips = engine::LoadClipTable(table, audio.sampleRate());
    for (const auto& e : clips.errors) {
        std::cerr << "tumbletown: sound table: " << e << "\n";
        ctx.log().Error("sounds: {}", e);
    }
    engine::AddSynthesized(audio.clips(), clips.recipes);
    ctx.log().Info("sounds: {} clips from {}", audio.clips().size(), table);
    engine::EnableUiClickSound(ctx);

    if (!options.audioCapture.empty()) {
        std::string why;
        if (!audio.StartCapture(options.audioCapture, &why)) {
            std::cerr << "tumbletown: --audio-capture: " << why << "\n";
            ctx.log().Error("audio capture: {}", why);
            return false;
        }
        ctx.log().Info("capturing the mix to {}", options.audioCapture);
    }
    return true;
}

std::string FinishGameAudio(engine::Context& ctx) {
    engine::AudioSystem& audio = engine::AudioSystem::Of(ctx);
    if (!audio.capturing()) return "";
    std::string why;
    if (audio.FinishCapture(&why)) return "";
    ctx.log().Error("audio capture: {}", why);
    // An empty result means success to the caller, so a failure without a reason gets a text of
    // its own.
    return why.empty() ? "the capture could not be written" : why;
}

}  // namespace tumbletown
