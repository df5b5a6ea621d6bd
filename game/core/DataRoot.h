#pragma once
// Finding the game's data/ folder at run time.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine { class Context; }

namespace game {

// The data folder the context's templates were built from, for whatever reads data later (the
// texts); empty until the templates are registered with one.
struct ContextDataRoot {
    std::string path;
};

// Walks up from `startDir` (the executable's folder) looking for a data/ folder holding
// catalog/; then tries each fallback (the source tree's data folder). Empty when none is found;
// `tried` lists every place looked at, for the error message.
std::string FindDataRoot(const std::string& startDir, const std::vector<std::string>& fallbacks,
                         std::vector<std::string>* tried = nullptr);

// The folder of the running executable ("" when it cannot be told).
std::string ExecutableDir();

// The .json files directly in a content folder, sorted by name. A missing folder adds
// "<what> folder DIR is missing" to `errors` and gives none; a folder without one adds
// "<what> folder DIR holds no .json file" and gives an empty list.
std::optional<std::vector<std::filesystem::path>> JsonFilesIn(const std::string& dir, std::string_view what,
                                                              std::vector<std::string>& errors);

}  // namespace game
