#pragma once
// SIGTERM and SIGINT stop the game as the end of a run does (out of the room, summary, exit 0)
// instead of killing it. The handler only stores the signal's number; the frame loop looks.
// A second signal of either kind kills the process as usual, for a game that hangs.
#include <csignal>

namespace tumbletown {

void InstallStopSignals();
// The number of the signal that asked to stop, 0 until one did.
const volatile std::sig_atomic_t* StopSignalFlag();

}  // namespace tumbletown
