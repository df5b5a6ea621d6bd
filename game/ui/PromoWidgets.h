#pragma once
// The main menu's promotion: a banner for one new game of ours, the list of our other games (both
// driven by the remote configuration, game/services/NetworkManager.h) and the rate-the-game prompt
// that asks on every fifth menu start until the player answers "never".
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace engine { class GameObject; class Texture; class Transform; }
namespace engine::ui { class Button; class Image; class Text; }

namespace game {

class NewGameBanner : public engine::Component {
public:
    // The stored flag: "HasTried" followed by the promoted game's id (1: tried or dismissed).
    static std::string HasTriedKey(const std::string& gameId) { return "HasTried" + gameId; }

    std::string gameId, gameUrl;
    engine::Ref<engine::ui::Image> previewImage;
    engine::Ref<engine::ui::Text> gameTitle;
    engine::Ref<engine::GameObject> window;

    void OnConfigsLoaded(const std::string& text);
    // Both store the flag and hide the banner; "Try" also opens the store page.
    void OnTryBtn();
    void OnHideBtn();
    // The id whose banner shows now; empty when none does.
    std::string shownId() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::EventToken loaded_;
};

// Shared by every list of the process: the session's "closed" flag and the icons by app id.
struct AdsWidgetState {
    bool dontShowOnThisSession = false;
    std::map<std::string, std::shared_ptr<engine::Texture>> cachedImages;
    // Ids whose icon is on its way, with the images waiting for it.
    std::map<std::string, std::vector<engine::Ref<engine::ui::Image>>> loading;
    int downloads = 0;  // icon downloads started in this process
};

class AdsWidget : public engine::Component {
public:
    // One button with a caption and an image under `parent`.
    std::function<engine::ui::Button*(engine::Transform* parent)> adsButtonTemplate;
    engine::Ref<engine::Transform> container;
    engine::Ref<engine::GameObject> window;
    // Android's store pages unless set (an iOS build sets it).
    bool useIOSUrls = false;

    static AdsWidgetState& State(engine::Context& ctx);

    void OnConfigsLoaded(const std::string& text);
    // Hides the list for the rest of the process.
    void Close();
    const std::vector<engine::Ref<engine::ui::Button>>& buttons() const { return buttons_; }

protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void SetIcon(engine::ui::Image* image, const std::string& id, const std::string& iconUrl);
    void ForgetDownloads();
    engine::EventToken loaded_;
    bool subscribed_ = false;
    std::vector<engine::Ref<engine::ui::Button>> buttons_;
    std::vector<std::string> myDownloads_;
};

class ReviewGameWidget : public engine::Component {
public:
    static constexpr const char* kLaunchesKey = "MenuLaunchesCount";
    static constexpr const char* kNeverKey = "NeverAskRate";
    // Opened by "Yes" when the platform has no store page of the game.
    static constexpr const char* kPublicStoreHome = "https://store.example/";

    engine::Ref<engine::GameObject> window;
    int askingLauchPeriod = 5;
    std::string appUrlAndroid, appUrliOS;
    bool onIOS = false;

    void OnBtnYes();
    void OnBtnLater();
    void OnBtnNever();
    bool shown() const;

protected:
    void Start() override;
};

// Builds the three on the main menu: the banner and the list on its panel, the prompt over
// `overlayRoot` (above every screen).
void AddPromoWidgets(engine::Transform* menuPanel, engine::Transform* overlayRoot);

}  // namespace game
