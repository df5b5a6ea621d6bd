/*
 * Reads and writes the player's settings through the settings store of the current context,
 * checking stored values on the way out. A value that fails its check reads as a default, or as
 * empty for the adverts key, so callers need no handling of bad stored data. Look sensitivity
 * talks to the store directly because prefs has no float calls; the other settings go through
 * prefs.
 */
#include "game/persistence/GameSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/store/ContextStore.h"
#include "game/persistence/Prefs.h"
#include "engine/platform/Browser.h"

namespace game::settings {

namespace {
engine::SettingsStore* Store() { return engine::GetSettingsStore(CurrentContext()); }

std::string StoredUrl(std::string_view key, std::string_view def) {
    std::string url = prefs::GetString(key);
    return engine::IsWebAddress(url) ? url : std::string(def);
}
}  // namespace

float LookSensitivity() {
    engine::SettingsStore* s = Store();
    const float v = s ? s->GetFloat(keys::LookSensitivity, kDefaultLookSensitivity) : kDefaultLookSensitivity;
    // NaN must be caught before the clamp: it compares false with both bounds, so std::clamp would
    // hand it back unchanged. Infinity also reads as the default, not as the maximum.
    if (!std::isfinite(v)) return kDefaultLookSensitivity;
    return std::clamp(v, kMinLookSensitivity, kMaxLookSensitivity);
}

void SetLookSensitivity(float value) {
    // NaN or infinity leaves the stored value as it was.
    if (!std::isfinite(value)) return;
    if (engine::SettingsStore* s = Store())
        s->SetFloat(keys::LookSensitivity, std::clamp(value, kMinLookSensitivity, kMaxLookSensitivity));
}

GraphicsTier StoredGraphicsTier() {
    const int v = prefs::GetInt(keys::GraphicsTier, static_cast<int>(GraphicsTier::Auto));
    // Checked before the cast, so a stored 7 or -1 gives Auto.
    return v == 1 || v == 2 ? static_cast<GraphicsTier>(v) : GraphicsTier::Auto;
}

void SetGraphicsTier(GraphicsTier tier) { prefs::SetInt(keys::GraphicsTier, static_cast<int>(tier)); }

bool IsRoomServerAddress(std::string_view address) {
    // Splits at the last colon: "localhost:7350" gives host "localhost" and port "7350". A host
    // with a colon of its own fails the character check below.
    const size_t colon = address.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= address.size()) return false;
    const std::string_view host = address.substr(0, colon), port = address.substr(colon + 1);
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
    // At most five digits keep p under 100000, so it cannot overflow; 70000 passes here and fails
    // the range check at the end.
    if (port.size() > 5) return false;
    int p = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        p = p * 10 + (c - '0');
    }
    return p >= 1 && p <= 65535;
}

std::string RoomServerAddress() {
    std::string stored = prefs::GetString(keys::RoomServerAddress);
    return IsRoomServerAddress(stored) ? stored : std::string(kDefaultRoomServer);
}

bool SetRoomServerAddress(std::string_view address) {
    if (!IsRoomServerAddress(address)) return false;
    prefs::SetString(keys::RoomServerAddress, address);
    return true;
}

std::string RateAppUrl() { return StoredUrl(keys::RateAppUrl, kDefaultRateAppUrl); }
std::string CommunityUrl() { return StoredUrl(keys::CommunityUrl, kDefaultCommunityUrl); }

bool IsAdsAppKey(std::string_view key) {
    return key.size() == 48 &&
           std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string AdsAppKey() {
    std::string key = prefs::GetString(keys::AdsAppKey);
    return IsAdsAppKey(key) ? key : std::string();
}

}  // namespace game::settings
