#pragma once
// The player's settings beyond the name and vibration, each one key of the settings store, read
// where it is used (nothing is cached) so a change on the settings screen takes effect at once.
// The sound volumes and the mute switch are the sound layer's own keys (engine/audio/AudioSystem.h);
// the desktop key bindings are game/controls/KeyBindings.h.
#include <string>
#include <string_view>

namespace game {

namespace keys {
inline constexpr std::string_view Language = "Language";                 // int: 0 English, 1 Russian; absent: the device's
inline constexpr std::string_view LookSensitivity = "LookSensitivity";   // float: a factor on every look drag
inline constexpr std::string_view GraphicsTier = "GraphicsTier";         // int: GraphicsTier
inline constexpr std::string_view RoomServerAddress = "RoomServerAddress";  // string: host:port
inline constexpr std::string_view RateAppUrl = "RateAppUrl";             // string: the game's store page
inline constexpr std::string_view CommunityUrl = "CommunityUrl";         // string: the game's community page
inline constexpr std::string_view ConfigsUrl = "ConfigsUrl";             // string: the remote configuration's address
inline constexpr std::string_view AdsAppKey = "AdsAppKey";               // string: the advert provider's application key
}  // namespace keys

// Auto follows the device test; the other two override it either way.
enum class GraphicsTier : int { Auto = 0, Low = 1, High = 2 };

namespace settings {

// The defaults of the stored settings: what a fresh install reads.
inline constexpr std::string_view kDefaultRoomServer = "127.0.0.1:7350";
inline constexpr std::string_view kDefaultRateAppUrl = "https://tumbletown.example/store";
inline constexpr std::string_view kDefaultCommunityUrl = "https://tumbletown.example/community";
inline constexpr float kDefaultLookSensitivity = 1.0f;
inline constexpr float kMinLookSensitivity = 0.25f;
inline constexpr float kMaxLookSensitivity = 3.0f;

// Held within [kMinLookSensitivity, kMaxLookSensitivity] on read and write; a stored value that is
// not a number reads as the default.
float LookSensitivity();
void SetLookSensitivity(float value);

// A stored value outside the enum reads as Auto.
GraphicsTier StoredGraphicsTier();
void SetGraphicsTier(GraphicsTier tier);

// The stored address when it is a usable host:port, else the default.
std::string RoomServerAddress();
// False (and nothing stored) when `address` is not host:port with a port of 1-65535.
bool SetRoomServerAddress(std::string_view address);
bool IsRoomServerAddress(std::string_view address);

// The links of the main menu; a stored text that is not an http(s) address reads as the default.
std::string RateAppUrl();
std::string CommunityUrl();

// The advert provider's application key: 48 lower-case hexadecimal digits as the provider issues
// it, from the settings (a build or a deployment stores it); anything else reads as "" (none).
std::string AdsAppKey();
bool IsAdsAppKey(std::string_view key);

}  // namespace settings
}  // namespace game
