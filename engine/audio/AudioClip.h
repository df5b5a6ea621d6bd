#pragma once
// A sound as the mixer plays it: mono float samples in [-1, 1] at a sample rate of its own.
// Clips are immutable once built and shared between every source that plays them.
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<float> samples;
    // Made to loop: the end runs into the start without a seam.
    bool seamlessLoop = false;

    double length() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0; }
};

using ClipPtr = std::shared_ptr<const AudioClip>;

}  // namespace engine
