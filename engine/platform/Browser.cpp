/*
 * Checks that an address is plain http or https, then hands it to the opener stored in the context
 * or, when none is set, to SDL, logging refusals and SDL's result.
 */
#include "engine/platform/Browser.h"

#include <SDL.h>

#include "engine/core/Context.h"

namespace engine {

namespace {
struct UrlOpener {
    std::function<bool(const std::string&)> open;
};
}  // namespace

bool IsWebAddress(std::string_view url) {
    std::string_view rest;
    if (url.rfind("https://", 0) == 0) rest = url.substr(8);
    else if (url.rfind("http://", 0) == 0) rest = url.substr(7);
    else return false;
    if (rest.empty() || rest.front() == '/' || rest.front() == '-') return false;
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        // The unsigned value keeps bytes from 0x80 up out of the control range, so UTF-8 text
        // passes.
        if (u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\' || c == '<' || c == '>') return false;
    }
    return true;
}

bool OpenURL(Context& ctx, const std::string& url) {
    if (!IsWebAddress(url)) {
        ctx.log().Warn("browser: \"{}\" is not a web address; not opened", url);
        return false;
    }
    if (auto& opener = ctx.Static<UrlOpener>().open) return opener(url);
    if (SDL_OpenURL(url.c_str()) != 0) {
        ctx.log().Warn("browser: cannot open {}: {}", url, SDL_GetError());
        return false;
    }
    ctx.log().Info("browser: opened {}", url);
    return true;
}

void SetUrlOpener(Context& ctx, std::function<bool(const std::string&)> opener) {
    ctx.Static<UrlOpener>().open = std::move(opener);
}

}  // namespace engine
