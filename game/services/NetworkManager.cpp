/*
 * Fetches a JSON configuration, keeps the last good text on disk and raises it as an event. Start
 * chooses between a download and a replay from the state shared per Context. Download checks the
 * reply and stores it, or falls back to the copy on disk; both paths end by raising ConfigsLoaded.
 * The event carries the raw text, which ParseRemoteConfig can turn into fields.
 */
#include "game/services/NetworkManager.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/Context.h"
#include "engine/web/WebClient.h"
#include "game/persistence/GameSettings.h"
#include "game/persistence/Prefs.h"
#include "game/services/LoadSprite.h"

namespace game {

namespace {

using nlohmann::json;

std::string StringMember(const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool BoolMember(const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// With exceptions switched off, json::parse returns a discarded value for malformed text, and that
// is not an object either; arrays and bare numbers fail the same test.
bool IsObjectText(const std::string& text) {
    const json doc = json::parse(text, nullptr, false);
    return doc.is_object();
}

// A missing or unreadable file gives an empty string, which Download treats as having no copy.
std::string ReadCache(const std::string& path) {
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written beside and renamed over the old one, so a crash mid-write never leaves half a document.
bool WriteCache(const std::string& path, const std::string& text) {
    if (path.empty()) return false;
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        // Flushing here brings a write error, such as a full disk, to light before the good copy
        // is replaced.
        if (!out.flush()) return false;
    }
    // The stream was closed at the end of the block above; some platforms refuse to rename an open
    // file.
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

std::optional<RemoteConfig> ParseRemoteConfig(std::string_view text) {
    const json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    RemoteConfig config;
    // The banner stays unset when the member is absent or not an object, which keeps that case
    // apart from a banner marked inactive.
    if (auto it = doc.find("NewGameBanner"); it != doc.end() && it->is_object()) {
        PromotedGame banner;
        banner.isActive = BoolMember(*it, "IsActive");
        banner.id = StringMember(*it, "Id");
        banner.gameTitle = StringMember(*it, "gameTitle");
        banner.androidUrl = StringMember(*it, "AndroidUrl");
        banner.image = StringMember(*it, "Image");
        config.newGameBanner = std::move(banner);
    }
    config.isAdsActive = BoolMember(doc, "IsAdsActive");
    if (auto it = doc.find("Apps"); it != doc.end() && it->is_array()) {
        for (const json& element : *it) {
            if (!element.is_object()) continue;
            PromotedApp app;
            app.id = StringMember(element, "Id");
            app.name = StringMember(element, "Name");
            app.icon = StringMember(element, "Icon");
            app.urlAndroid = StringMember(element, "UrlAndroid");
            app.urlIOS = StringMember(element, "UrlIOS");
            config.apps.push_back(std::move(app));
        }
    }
    return config;
}

std::string DefaultConfigsUrl(std::string_view roomServer) {
    std::string_view host = roomServer;
    // Drops the port: "HOST:7777" leaves HOST, and ":7777" leaves nothing, which falls back to the
    // local machine.
    if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) host = host.substr(0, colon);
    if (host.empty()) host = "127.0.0.1";
    return "http://" + std::string(host) + ":" + std::to_string(kDefaultConfigHttpPort) + "/config";
}

std::string ConfigsUrl(std::string_view roomServer) {
    const std::string stored = prefs::GetString(keys::ConfigsUrl);
    if (!stored.empty() && engine::IsFetchableAddress(stored)) return stored;
    return DefaultConfigsUrl(roomServer);
}

RemoteConfigState& NetworkManager::State(engine::Context& ctx) { return ctx.Static<RemoteConfigState>(); }

std::string NetworkManager::CachePath(engine::Context& ctx) {
    if (ctx.dataDir().empty()) return {};
    return (std::filesystem::path(ctx.dataDir()) / kCacheFileName).string();
}

void NetworkManager::Start() {
    RemoteConfigState& state = State(context());
    if (!state.started) {
        // Set before the request goes out, so a second menu that starts while it is pending does
        // not send another; with no text cached yet, that menu does not replay either.
        state.started = true;
        LoadJsonData(configsUrl.empty() ? ConfigsUrl(settings::RoomServerAddress()) : configsUrl);
    } else if (!state.cachedResponse.empty()) {
        StartSequence(Replay());
    }
}

engine::SequenceHandle NetworkManager::LoadJsonData(const std::string& url) { return StartSequence(Download(url)); }

engine::Sequence NetworkManager::Replay() {
    co_await engine::NextFrame{};
    RemoteConfigState& state = State(context());
    // A copy, so a listener that changes the state cannot alter the text being handed out.
    const std::string text = state.cachedResponse;
    state.ConfigsLoaded.Raise(text);
}

engine::Sequence NetworkManager::Download(std::string url) {
    struct Pending {
        bool done = false;
        WebResponse response;
    };
    auto pending = std::make_shared<Pending>();
    engine::Context& ctx = context();
    // The callback may come after this sequence has stopped; it only touches the shared state.
    FetchWeb(ctx, url, [pending](WebResponse r) {
        pending->response = std::move(r);
        pending->done = true;
    });
    while (!pending->done) co_await engine::NextFrame{};

    RemoteConfigState& state = State(ctx);
    WebResponse& r = pending->response;
    // Checked before anything is stored, so an error page sent with a success status cannot
    // overwrite the good copy; it takes the failure path below instead.
    if (r.ok && !IsObjectText(r.body)) {
        r.ok = false;
        r.error = "not a JSON object";
    }
    std::string text;
    if (r.ok) {
        text = std::move(r.body);
        state.source = "web";
        // A failed write only warns; the text in hand is still announced.
        if (const std::string path = CachePath(ctx); !path.empty() && !WriteCache(path, text))
            ctx.log().Warn("remote configuration: could not keep a copy in {}", path);
    } else {
        ctx.log().Warn("error request [{}, {}]", url, r.error);
        text = ReadCache(CachePath(ctx));
        // Nothing usable on disk: the sequence ends with cachedResponse and source untouched, and
        // no event is raised.
        if (text.empty() || !IsObjectText(text)) co_return;
        ctx.log().Info("remote configuration: using the copy kept from an earlier run");
        state.source = "cache";
    }
    state.cachedResponse = text;
    state.ConfigsLoaded.Raise(text);
}

}  // namespace game
