#pragma once
// Saved maps: the sandbox objects of a scene stored under a title, one text per map in the
// settings store plus an index of titles ("all_game_titles", oldest first, joined by "|||").
//
// The text is one line that stored maps rely on byte for byte:
//   { "scene_name": "SCENE","custom_game_title": "TITLE","objects": [
// then per object, each ending in a comma (the last one too)
//   {"catId": C,"id": I,"prefab": "NAME","px": PX,"py": PY,"pz": PZ,"rx": RX,"ry": RY,"rz": RZ},
// and "]}". Floats are the shortest text that reads back as the same float, with a point, and an
// exponent ("1E-05", "1E+15") below 1e-4 and from 1e15 on. Angles are world Euler degrees in [0, 360).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/match/GameController.h"

namespace engine { class Context; }

namespace game {

class GameSavingManager {
public:
    static constexpr std::string_view kSeparator = "|||";

    // ---- the text format
    static std::string FormatFloat(float v);
    static std::string EscapeJsonString(std::string_view s);
    static std::string BuildText(std::string_view sceneName, std::string_view title,
                                 const std::vector<SavedGameItem>& items);
    // The lenient reader: a comma before a closing bracket, missing members (0 or ""), exponents.
    // Nothing when the text is not a JSON object or a member has the wrong type; `error` says why.
    // Records with a number that is not finite as a float are skipped.
    static std::optional<SavedGameInfo> ParseText(std::string_view text, std::string* error = nullptr);
    // A typed title without "|", which would break the index.
    static std::string CleanTitle(std::string_view typed);

    // ---- the store (the current context's)
    // Saves the active scene's sandbox objects; false (with a log line) when refused.
    static bool SaveCurrentGameWithName(const std::string& gameTitle);
    // Stores a prepared text; the title must be cleaned and the text valid.
    static bool StoreText(const std::string& gameTitle, const std::string& text, std::string* error = nullptr);
    static std::vector<std::string> GetSavedGamesList();
    // Nothing when the title is not listed or its stored text is missing or broken.
    static std::optional<SavedGameInfo> GetSavedGame(const std::string& gameTitle, std::string* error = nullptr);
    static std::string GetSavedText(const std::string& gameTitle);
    static void RemoveGame(const std::string& gameTitle);
    // Checks a text as a load does: it parses, names a map and only sandbox objects.
    static std::optional<SavedGameInfo> Validate(std::string_view text, std::string* error);

    // The current scene's sandbox objects as records, in scene order.
    static std::vector<SavedGameItem> CurrentSceneItems(engine::Context& ctx);

private:
    static void AddNewGameTitle(const std::string& title);
};

}  // namespace game
