#pragma once
// The game's sound at start and at the end of a run: the device, the clip table, the settings,
// the interface's click and the --audio-capture file.
#include <string>

namespace engine { class Context; }

namespace tumbletown {

struct GameOptions;

// False (with a message on stderr) only when the asked capture file cannot be written; a missing
// device or a bad clip entry is logged and the game goes on.
bool StartGameAudio(engine::Context& ctx, const GameOptions& options, bool window, const std::string& dataRoot);
// Closes the capture; empty when fine, else why it failed.
std::string FinishGameAudio(engine::Context& ctx);

}  // namespace tumbletown
