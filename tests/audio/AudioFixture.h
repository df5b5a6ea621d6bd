#pragma once
// A Context on a 50 Hz virtual clock with the silent device (882 frames a frame), a listener at
// the origin facing +Z, and everything the mixer produced collected for measuring.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/store/ContextStore.h"

namespace audiotest {

using namespace engine;

constexpr int kRate = 44100;
constexpr double kDt = 0.02;
constexpr int kFramesPerStep = 882;

// A clip of one constant value: its level at the listener reads straight off the output.
inline ClipPtr ConstantClip(float value, double seconds, std::string name = "constant") {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = kRate;
    clip->samples.assign(static_cast<size_t>(seconds * kRate), value);
    return clip;
}

struct Level {
    double left = 0, right = 0;  // mean absolute value, 0..1
    double max() const { return std::max(left, right); }
};

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        scope_ = std::make_unique<Context::Scope>(ctx_);
        AttachSettingsStore(ctx_, SettingsStore::OpenInMemory(ctx_.log()));
        audio().UseDevice(std::make_unique<NullAudioDevice>(kRate));
        token_ = audio().mixed.Subscribe([this](const int16_t* pcm, int frames) { out_.insert(out_.end(), pcm, pcm + 2 * frames); });
        listener_ = ctx_.CreateGameObject("Listener");
        listener_->AddComponent<AudioListener>();
    }
    void TearDown() override {
        audio().mixed.Unsubscribe(token_);
        scope_.reset();
    }

    AudioSystem& audio() { return AudioSystem::Of(ctx_); }
    SettingsStore& store() { return *GetSettingsStore(ctx_); }

    AudioSource* Source(Vector3 at, ClipPtr clip, bool loop = true, float spatialBlend = 1) {
        GameObject* go = ctx_.CreateGameObject("Source");
        go->transform().SetPosition(at);
        auto* s = go->AddComponent<AudioSource>();
        s->clip = std::move(clip);
        s->loop = loop;
        s->spatialBlend = spatialBlend;
        s->minDistance = 1;
        s->maxDistance = 50;
        return s;
    }

    void Step(int frames = 1) { ctx_.RunFrames(frames); }
    void Clear() { out_.clear(); }
    size_t frames() const { return out_.size() / 2; }
    // Level of frames [from, to) of what was mixed since the last Clear.
    Level Measure(size_t from = 0, size_t to = SIZE_MAX) const {
        Level l;
        to = std::min(to, frames());
        for (size_t f = from; f < to; ++f) {
            l.left += std::abs(out_[2 * f]) / 32767.0;
            l.right += std::abs(out_[2 * f + 1]) / 32767.0;
        }
        if (to > from) {
            l.left /= static_cast<double>(to - from);
            l.right /= static_cast<double>(to - from);
        }
        return l;
    }
    // The level of the last step's block.
    Level LastStep() const { return Measure(frames() >= kFramesPerStep ? frames() - kFramesPerStep : 0); }
    // Frames whose either channel is not silent.
    size_t SoundingFrames() const {
        size_t n = 0;
        for (size_t i = 0; i + 1 < out_.size(); i += 2) n += (out_[i] != 0 || out_[i + 1] != 0) ? 1 : 0;
        return n;
    }

    Context ctx_{Context::Options{.seed = 1, .virtualDt = kDt}};
    std::unique_ptr<Context::Scope> scope_;
    EventToken token_;
    std::vector<int16_t> out_;
    GameObject* listener_ = nullptr;
};

}  // namespace audiotest
