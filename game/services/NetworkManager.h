#pragma once
// The remote configuration: a JSON document fetched once per process when the main menu first
// shows, announced to the menu's promotion widgets (game/ui/PromoWidgets.h). The last good
// document is kept in the data folder and announced instead when a fetch fails, so the widgets
// still show offline.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Sequence.h"

namespace game {

// The members of the document the game reads. A member of the wrong type reads as absent (false,
// empty), an element of "Apps" that is not an object is left out.
struct PromotedGame {
    bool isActive = false;
    std::string id, gameTitle, androidUrl, image;
};
struct PromotedApp {
    std::string id, name, icon, urlAndroid, urlIOS;
};
struct RemoteConfig {
    std::optional<PromotedGame> newGameBanner;
    bool isAdsActive = false;
    std::vector<PromotedApp> apps;
};
// Nothing for a text that is not a JSON object.
std::optional<RemoteConfig> ParseRemoteConfig(std::string_view text);

// The identifier of this game, as the document names games.
inline constexpr std::string_view kApplicationId = "tumbletown";

// The room server's HTTP endpoints listen on this port unless the configuration address setting
// says otherwise (docs/deploy.md runs them on it).
inline constexpr int kDefaultConfigHttpPort = 8080;
// http://HOST:8080/config for the room server `roomServer` (host:port) the game plays on.
std::string DefaultConfigsUrl(std::string_view roomServer);
// The stored address (keys::ConfigsUrl) when it is an http, https or file address, else the default.
std::string ConfigsUrl(std::string_view roomServer);

// Process-wide state of the download (one per Context).
struct RemoteConfigState {
    engine::Event<const std::string&> ConfigsLoaded;
    std::string cachedResponse;   // the last text announced
    std::string source;           // "web", "cache" or empty while nothing was announced
    bool started = false;         // the first menu of the process started the download
};

class NetworkManager : public engine::Component {
public:
    static constexpr const char* kCacheFileName = "remote-config.json";

    // The address; empty: ConfigsUrl of the room server the game plays on.
    std::string configsUrl;

    static RemoteConfigState& State(engine::Context& ctx);

    // Downloads `url` and announces the text. On a failure (the request's, or a text that is not
    // a JSON object) it logs "error request [url, error]" and announces the cached document if
    // there is one.
    engine::SequenceHandle LoadJsonData(const std::string& url);

    // The cached document's path in the data folder; empty without a data folder.
    static std::string CachePath(engine::Context& ctx);

protected:
    // The first menu of the process downloads; a later one announces the text it got again (next
    // frame, once the new menu's widgets listen).
    void Start() override;

private:
    engine::Sequence Download(std::string url);
    engine::Sequence Replay();
};

}  // namespace game
