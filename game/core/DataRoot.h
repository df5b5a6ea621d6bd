#pragma once
// Finding the game's data/ folder at run time.
#include <string>
#include <vector>

namespace game {

// Walks up from `startDir` (the executable's folder) looking for a data/ folder holding
// catalog/; then tries each fallback (the source tree's data folder). Empty when none is found;
// `tried` lists every place looked at, for the error message.
std::string FindDataRoot(const std::string& startDir, const std::vector<std::string>& fallbacks,
                         std::vector<std::string>* tried = nullptr);

// The folder of the running executable ("" when it cannot be told).
std::string ExecutableDir();

}  // namespace game
