/*
 * Turns a picture's address into a decoded sprite without blocking a frame. LoadSprite starts a
 * sequence that hands the request to FetchWeb, waits frame by frame for the reply and passes the
 * decoded body to the caller. The transfer is a function kept per Context, so SetWebFetch or
 * UseEngineWeb has to run before the first request; until then FetchWeb answers with a failure.
 */
#include "game/services/LoadSprite.h"

#include <memory>

#include <stb_image.h>

#include "engine/core/Component.h"
#include "engine/core/Context.h"
#include "engine/web/WebClient.h"

namespace game {

namespace {

struct WebStatics {
    WebFetch fetch;
};

// Owned jointly by the sequence and the request's callback, so whichever ends last frees it.
struct Pending {
    bool done = false;
    WebResponse response;
};

// Takes its arguments by value because the coroutine runs on after the caller's own string and
// function may be gone.
engine::Sequence Download(engine::Context& ctx, std::string url, std::function<void(std::optional<Sprite>)> response) {
    auto pending = std::make_shared<Pending>();
    // The callback may come after this sequence has stopped; it only touches the shared state.
    FetchWeb(ctx, url, [pending](WebResponse r) {
        pending->response = std::move(r);
        pending->done = true;
    });
    // A plain frame loop: g++ 12 mishandles a capturing lambda temporary inside co_await.
    while (!pending->done) co_await engine::NextFrame{};
    if (!pending->response.ok) {
        ctx.log().Warn("error request [{}, {}]", url, pending->response.error);
        if (response) response(std::nullopt);
        co_return;
    }
    if (response) response(DecodeSprite(pending->response.body));
}

}  // namespace

void SetWebFetch(engine::Context& ctx, WebFetch fetch) { ctx.Static<WebStatics>().fetch = std::move(fetch); }

void UseEngineWeb(engine::Context& ctx) {
    engine::WebClient::Of(ctx);
    SetWebFetch(ctx, [&ctx](const std::string& url, std::function<void(WebResponse)> done) {
        std::string error;
        // Both the reply callback and the `id == 0` branch need `done`, so they share it; moving
        // it into the lambda would leave that branch an empty function.
        auto shared = std::make_shared<std::function<void(WebResponse)>>(std::move(done));
        const engine::WebRequestId id = engine::WebClient::Of(ctx).GetText(
            url,
            [shared](const engine::WebResult& r) {
                WebResponse response;
                response.ok = r.ok;
                response.error = r.error;
                response.body = r.body;
                (*shared)(std::move(response));
            },
            {}, &error);
        // Id 0 is taken as a request that did not start: `done` gets the error text at once, so
        // the waiting sequence still ends.
        if (id == 0) {
            WebResponse response;
            response.error = error;
            (*shared)(std::move(response));
        }
    });
}

void FetchWeb(engine::Context& ctx, const std::string& url, std::function<void(WebResponse)> done) {
    WebFetch& fetch = ctx.Static<WebStatics>().fetch;
    if (fetch) {
        fetch(url, std::move(done));
        return;
    }
    WebResponse response;
    response.error = "no web access in this build";
    if (done) done(std::move(response));
}

std::optional<Sprite> DecodeSprite(const std::string& bytes) {
    // stb_image takes the length as an int, hence the upper limit.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the picture holds, so one of 2 x 3 pixels yields 24
    // bytes.
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) return std::nullopt;
    std::unique_ptr<unsigned char, void (*)(void*)> owned(pixels, stbi_image_free);
    if (w <= 0 || h <= 0) return std::nullopt;
    Sprite s;
    s.width = w;
    s.height = h;
    s.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return s;
}

engine::SequenceHandle LoadSprite(engine::Component& owner, std::string url,
                                  std::function<void(std::optional<Sprite>)> response) {
    return owner.StartSequence(Download(owner.context(), std::move(url), std::move(response)));
}

}  // namespace game
