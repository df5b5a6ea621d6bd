#pragma once
// The game's three analytics events. Where they go is an IAnalyticsService: by default one JSON
// object per line in analytics.jsonl in the data folder; a remote sender can take its place.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine { class Context; }

namespace game {

using AnalyticsValue = std::variant<int64_t, double, bool, std::string>;
using AnalyticsParams = std::vector<std::pair<std::string, AnalyticsValue>>;

class IAnalyticsService {
public:
    virtual ~IAnalyticsService() = default;
    virtual void CustomEvent(std::string_view name, const AnalyticsParams& params) = 0;
};

// Appends {"time": ISO-8601 UTC, "name": ..., "params": {...}} lines to a file, flushed per event
// so a crash loses nothing already sent. A file that cannot be opened is reported once.
class JsonLinesAnalytics final : public IAnalyticsService {
public:
    JsonLinesAnalytics(std::string path, engine::Context& context);
    ~JsonLinesAnalytics() override;
    void CustomEvent(std::string_view name, const AnalyticsParams& params) override;
    const std::string& path() const { return path_; }

private:
    struct File;
    std::string path_;
    engine::Context& context_;
    std::unique_ptr<File> file_;
    bool failed_ = false;
};

class AnaliticsManager {
public:
    static void LogGameStartConfigs(const std::string& weaponId, const std::string& skin, const std::string& hat,
                                    const std::string& shoes, const std::string& eyes, const std::string& smile);
    static void LogBuyGood(const std::string& goodId);
    static void LogCurrencyCount(int Currency);

    // Replaces the running game's service (tests, a remote sender).
    static void SetService(engine::Context& ctx, std::unique_ptr<IAnalyticsService> service);
    // The service in use: the one set, or the JSON-lines file in the data folder (none when the
    // context has no data folder).
    static IAnalyticsService* Service(engine::Context& ctx);
};

}  // namespace game
