#pragma once
// Where the game keeps its files (settings store, logs, analytics) on this machine.
#include <string>

namespace engine {

// The --data-dir override when given; else $XDG_DATA_HOME/tumbletown (only when that is an
// absolute path, as the XDG rules ask); else $HOME/.local/share/tumbletown; else a
// "tumbletown-data" folder in the current directory.
std::string ResolveDataDir(const std::string& overrideDir);

// Creates the folder and its parents; true when it exists as a folder afterwards. On false,
// `error` says why.
bool EnsureDirectory(const std::string& path, std::string& error);

}  // namespace engine
