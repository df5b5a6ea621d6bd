#pragma once
// The interface in English or Russian: one key-to-text table and one font per language, the
// language picked once from the device's, and labels that fill themselves from the table (or
// from texts of their own in six languages).
//
// The tables are data: data/lang/english.json and data/lang/russian.json, each an object of
// key to text. They are read once per running game, the first time anything needs them.
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace engine { class Context; }
namespace engine::ui { class Font; class Text; }

namespace game {

enum class LanguageKey : int { English = 0, Russian = 1 };

struct LocFont {
    // Null: the UI's default face (DejaVu Sans, which covers Cyrillic and keeps bold runs bold).
    engine::ui::Font* font = nullptr;
};

// Every key of both tables, in the tables' order: the interface's own first, then the messages
// about the room server.
inline constexpr auto kLocalizationKeys = std::to_array<std::string_view>({
    "play", "play_single", "shop", "toch_to_enter_name", "back", "balance", "close", "ads_try_others",
    "team_fight", "deathmatch", "sandbox", "loading", "connection_screen_title", "load_game_btn",
    "create_game_btn", "room_title", "room_players_count", "mode", "map", "shop_screen_title",
    "free_coins", "apply", "not_enough_money", "buy", "new_game_screen_title", "create_new_game_btn",
    "select_game_mode_lbl", "select_map_lbl", "enter_game_title", "map_players",
    "saved_game_screen_title", "select_saved_map", "watch_clips_msg", "get_free_money_btn",
    "failed_to_load_video", "waiting_other_players", "me_was_kicked_msg", "menu", "continue", "team",
    "won", "it_is_a_draw", "winner_reward", "exp", "coins", "player_name", "frags", "reward",
    "raund_completed", "join_team_lbl", "join_btn", "update", "not_now_update", "new_version_msg",
    "too_many_objects", "too_many_vehicles", "try", "hide",
    "connection_failed_msg", "connection_refused_msg", "connection_lost_msg", "server_shut_down_msg",
    "failed_to_join_msg", "map_unavailable_msg", "failed_to_create_msg",
    // The game window's pause card, the get-out button, the level-up banner and the survival result.
    "pause", "resume", "get_out", "save_game", "new_level", "your_score", "best_score", "new_record", "wave",
    "game_over",
    // The single game's bot choice.
    "bots", "bot_difficulty", "bots_easy", "bots_normal", "bots_hard",
    // The menus: the main menu's other buttons and links, the settings, the highscores.
    "fun_physics", "zombie_survival", "settings", "highscores", "privacy_policy", "rate_app",
    "community", "vibration", "master_volume", "effects_volume", "music_volume", "mute",
    "look_sensitivity", "language", "lang_english", "lang_russian", "graphics", "graphics_auto",
    "graphics_low", "graphics_high", "room_server", "bad_server_address", "key_bindings", "key_jump",
    "key_jetpack", "key_grenade", "key_reload", "key_camera", "key_get_in", "key_sniper", "press_a_key",
    "reset_keys", "level", "wins", "best_survival_score", "total_frags",
    // The connection screen: servers, hosting on this network, joining and cancelling.
    "servers_lbl", "configured_server", "this_game_server", "host_lan_btn", "stop_hosting_btn", "join_random_btn",
    "cancel_btn", "battle_royale", "no_rooms_lbl",
    // The shop: its OK and its tabs.
    "ok", "shop_tab_skins2", "shop_tab_skins", "shop_tab_hats", "shop_tab_eyes", "shop_tab_smiles",
    "shop_tab_shoes", "shop_tab_guns", "shop_tab_heavy", "shop_tab_vehicles", "shop_tab_aircraft",
    "shop_tab_pets", "shop_tab_guards",
    // The shop's goods by their catalog ids ("good_" + id).
    "good_hat_none", "good_hat_cap", "good_hat_cowboy", "good_hat_tophat", "good_hat_crown",
    "good_hat_viking", "good_hat_chef", "good_hat_pirate", "good_hat_beanie", "good_hat_wizard",
    "good_shoes_sneakers", "good_shoes_boots", "good_shoes_flippers", "good_shoes_slippers",
    "good_shoes_rollers", "good_shoes_clogs", "good_shoes_rocket", "good_shoes_golden",
    "good_eyes_round", "good_eyes_sleepy", "good_eyes_angry", "good_eyes_shades", "good_eyes_cyclops",
    "good_eyes_hearts", "good_eyes_stars", "good_eyes_laser", "good_smile_happy", "good_smile_grin",
    "good_smile_teeth", "good_smile_tongue", "good_smile_moustache", "good_smile_vampire",
    "good_smile_beard", "good_smile_surprised", "good_skin_sunny", "good_skin_grape", "good_skin_lime",
    "good_skin_zebra", "good_skin_dice", "good_skin_crate", "good_skin_pancake", "good_skin_robot",
    "good_skin_classic", "good_skin_tiger", "good_skin_ninja", "good_skin_clown", "good_skin_astronaut",
    "good_skin_zombie", "good_skin_gold", "good_pistol", "good_revolver", "good_assault_rifle",
    "good_scout_rifle", "good_shotgun", "good_sniper_rifle", "good_machine_gun", "good_baseball_bat",
    "good_katana", "good_boxing_gloves", "good_chainsaw", "good_rocket_launcher",
    "good_grenade_launcher", "good_arm_grenade_launcher", "good_mlrs", "good_flamethrower",
    "good_gravity_gun", "good_spawner_gun", "good_guard_bruno", "good_guard_sergeant",
    "good_guard_ninja", "good_guard_robot", "good_car_hatchback", "good_car_police", "good_car_monster",
    "good_car_stock", "good_car_buggy", "good_moto_sport", "good_moto_dirt", "good_car_cart",
    "good_pet_horse", "good_pet_dog", "good_pet_cat", "good_pet_pig", "good_pet_dino",
    "good_heli_rescue", "good_heli_gunship", "good_plane_prop", "good_plane_jet",
    // Where the buy button would be, for a good above the player's level.
    "shop_opens_at_level",
    // The chat's lines and typing line, the players' list with the kick, getting back after a drop.
    "chat_joined", "chat_killed", "chat_left", "chat_placeholder", "kick_window_title", "kick_window_hint",
    "reconnecting",
    // The sandbox: the zombie figures' limit.
    "too_many_zombies",
    // The main menu's promotion: the new-game banner, our other games, the rate prompt.
    "new_game_banner", "other_games", "rate_prompt_msg", "rate_yes", "rate_later", "rate_never",
    // Adverts, the free coins, the wheel and the consent question.
    "ad_mark", "ad_interstitial_title", "ad_interstitial_pitch", "ad_video_title", "ad_reward_in", "ad_reward_ready", "ad_watch_btn",
    "ad_reward_received", "wheel_title", "coming_soon", "ads_consent_msg", "ads_consent_yes", "ads_consent_no", "ads_partner_privacy",
    "no_saved_maps_lbl",
});

// What a lookup of a key the table lacks gives.
inline constexpr std::string_view kNotFoundText = "not found";

using LocalizedStrings = std::unordered_map<std::string, std::string>;

// One table file. A missing or broken file is logged and gives an empty table; an entry that is
// not a text is logged and left out; missing, unknown and empty entries are logged.
LocalizedStrings LoadLocalizedStrings(engine::Context& ctx, const std::string& path);

// Reads both tables from `dataRoot`/lang now, replacing what was read before.
void LoadLocalizationTables(engine::Context& ctx, const std::string& dataRoot);

// Where the tables come from when first needed. Unset: the folder the character's assets came
// from, else a data/ folder above the executable.
void SetLocalizationDataRoot(engine::Context& ctx, std::string dataRoot);

// Created by the start scene; survives scene loads. A second one destroys itself.
class LocalizatioManager : public engine::Component {
public:
    // Scene settings.
    LocFont EnFont;
    LocFont RuFont;

    // The live manager, or null.
    static LocalizatioManager* instance();
    static LanguageKey currentLangKey();
    static const LocalizedStrings& localizedStringsEnglish();
    static const LocalizedStrings& localizedStringsRussian();
    static const LocalizedStrings& currentLocDic();

    static void SetLanguageKey(LanguageKey key);
    // The player's choice from the settings: stored (it wins over the device's language at the
    // next start), set, every keyed label of the scene re-read, then LanguageChanged raised for
    // the texts that code composes.
    static void ChangeLanguage(LanguageKey key);
    static engine::Event<>& LanguageChanged();
    // The text for `key` in the current table, or "not found".
    static std::string GetStringByKey(std::string_view key);
    // RuFont's face in Russian, EnFont's otherwise.
    engine::ui::Font* GetLocalizedFont() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool duplicate_ = false;
};

// On a text element: its text from the table by key, when first enabled.
class LocalizedLabel : public engine::Component {
public:
    LocalizedLabel() = default;
    LocalizedLabel(const LocalizedLabel& other)
        : Component(other), localizationKey(other.localizationKey), saveMyFont(other.saveMyFont) {}

    std::string localizationKey;  // empty: keep the element's own text
    bool saveMyFont = false;      // keep the element's own font

    // Text and font now, whatever saveMyFont says (code that relabels a button).
    void SetTextByKey(std::string_view key);
    // Re-reads `localizationKey` (after a change of language); an empty key keeps the text.
    void Relabel();

protected:
    void OnEnable() override;

private:
    bool applied_ = false;
};

// On a text element: a text of its own per language, picked by the device's language when first
// enabled.
class LocalizedLabel2 : public engine::Component {
public:
    LocalizedLabel2() = default;
    LocalizedLabel2(const LocalizedLabel2& other)
        : Component(other),
          englishText(other.englishText),
          russianText(other.russianText),
          spanishText(other.spanishText),
          portugueseText(other.portugueseText),
          frenchText(other.frenchText),
          germanText(other.germanText),
          saveMyFont(other.saveMyFont) {}

    std::string englishText;
    std::string russianText;
    std::string spanishText;
    std::string portugueseText;
    std::string frenchText;
    std::string germanText;
    bool saveMyFont = false;

protected:
    void OnEnable() override;

private:
    bool applied_ = false;
};

}  // namespace game
