#pragma once
// Pictures from the web (promotion banners): download, decode, hand over as a sprite. The
// transfer itself is whatever the running game plugs in (the engine's web requests); without one
// every request fails cleanly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Sequence.h"
#include "engine/core/Vector2.h"

namespace engine { class Component; class Context; }

namespace game {

struct Sprite {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;            // width * height * 4, top row first
    engine::Vector2 pivot{0, 0};
    float pixelsPerUnit = 100;
};

struct WebResponse {
    bool ok = false;
    std::string error;                    // HTTP status or network error text when !ok
    std::string body;
};

// Starts a request and calls `done` later, on the main thread.
using WebFetch = std::function<void(const std::string& url, std::function<void(WebResponse)> done)>;

void SetWebFetch(engine::Context& ctx, WebFetch fetch);
// Plugs in the engine's web requests (engine/web); the running game does this at start.
void UseEngineWeb(engine::Context& ctx);
// One request through the plugged transfer; without one `done` gets a failure at once.
void FetchWeb(engine::Context& ctx, const std::string& url, std::function<void(WebResponse)> done);

// A picture as a full-size sprite (pivot (0, 0), 100 pixels per unit); nothing for bytes that are
// not a picture or an empty one.
std::optional<Sprite> DecodeSprite(const std::string& bytes);

// A sequence of `owner`: downloads `url` and calls `response` with the sprite, or with nothing
// (after logging "error request [url, error]") when the request failed.
engine::SequenceHandle LoadSprite(engine::Component& owner, std::string url,
                                  std::function<void(std::optional<Sprite>)> response);

}  // namespace game
