/*
 * Turns game events into named parameter lists and hands them to one service kept per engine
 * context. The logging calls go through Send, which looks up the current context's service and
 * skips the event when there is none. Unless a service was set first, the first lookup tries to
 * create a writer that appends JSON lines to a file in the data folder. That writer opens its file
 * on the first event, not at construction.
 */
#include "game/persistence/AnaliticsManager.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "engine/core/Context.h"
#include "game/persistence/Prefs.h"

namespace game {

namespace {

struct AnalyticsStatics {
    std::unique_ptr<IAnalyticsService> service;
    // True once the default was tried or a service was set; Service then returns whatever is held,
    // null included.
    bool defaultTried = false;
};

std::string UtcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // strftime has no field for fractions of a second, so the milliseconds are taken separately
    // and padded to three digits below: 7 ms ends the text in ".007Z".
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return fmt::format("{}.{:03}Z", buf, ms);
}

void Send(std::string_view name, const AnalyticsParams& params) {
    engine::Context& ctx = CurrentContext();
    if (IAnalyticsService* s = AnaliticsManager::Service(ctx)) s->CustomEvent(name, params);
}

}  // namespace

struct JsonLinesAnalytics::File {
    std::FILE* f = nullptr;
    ~File() { if (f) std::fclose(f); }
};

JsonLinesAnalytics::JsonLinesAnalytics(std::string path, engine::Context& context)
    : path_(std::move(path)), context_(context), file_(std::make_unique<File>()) {}

// Defaulted here and not in the header, because unique_ptr needs the complete File type to delete
// it.
JsonLinesAnalytics::~JsonLinesAnalytics() = default;

void JsonLinesAnalytics::CustomEvent(std::string_view name, const AnalyticsParams& params) {
    if (failed_) return;
    if (!file_->f) {
        file_->f = std::fopen(path_.c_str(), "ab");
        if (!file_->f) {
            // Stays set for the life of this object: later events return at once, with no new
            // attempt to open and no second warning.
            failed_ = true;
            context_.log().Warn("analytics: cannot open {}; events are dropped", path_);
            return;
        }
    }
    nlohmann::json p = nlohmann::json::object();
    // A pair, not a structured binding: clang 14 cannot capture those in a lambda.
    for (const auto& param : params)
        std::visit([&](const auto& v) { p[param.first] = v; }, param.second);
    nlohmann::json line = {{"time", UtcNow()}, {"name", std::string(name)}, {"params", std::move(p)}};
    // Player-chosen ids may hold any bytes; the line must stay valid JSON.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    // A failed write does not set failed_, so the next event is tried again.
    if (std::fwrite(text.data(), 1, text.size(), file_->f) != text.size() || std::fflush(file_->f) != 0)
        context_.log().Warn("analytics: could not write to {}", path_);
}

// Passing null turns analytics off for this context, since defaultTried also keeps the file writer
// from being built.
void AnaliticsManager::SetService(engine::Context& ctx, std::unique_ptr<IAnalyticsService> service) {
    auto& s = ctx.Static<AnalyticsStatics>();
    s.service = std::move(service);
    s.defaultTried = true;
}

IAnalyticsService* AnaliticsManager::Service(engine::Context& ctx) {
    auto& s = ctx.Static<AnalyticsStatics>();
    if (!s.service && !s.defaultTried) {
        // Marked before the attempt, so a context without a data folder is not tried again on
        // later calls.
        s.defaultTried = true;
        if (!ctx.dataDir().empty())
            s.service = std::make_unique<JsonLinesAnalytics>(ctx.dataDir() + "/analytics.jsonl", ctx);
    }
    return s.service.get();
}

void AnaliticsManager::LogGameStartConfigs(const std::string& weaponId, const std::string& skin, const std::string& hat,
                                           const std::string& shoes, const std::string& eyes, const std::string& smile) {
    Send("GameStartConfigs", {{"weaponId", weaponId}, {"skin", skin}, {"hat", hat},
                              {"shoes", shoes}, {"eyes", eyes}, {"smile", smile}});
}

void AnaliticsManager::LogBuyGood(const std::string& goodId) { Send("BuyGood", {{"goodId", goodId}}); }

void AnaliticsManager::LogCurrencyCount(int Currency) {
    Send("Currency", {{"Currency", static_cast<int64_t>(Currency)}});
}

}  // namespace game
