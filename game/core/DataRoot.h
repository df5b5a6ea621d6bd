#pragma once
// Finding the game's data/ folder at run time.
#include <string>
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

}  // namespace game
