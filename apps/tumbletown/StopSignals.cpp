#include "apps/tumbletown/StopSignals.h"

#include <signal.h>

namespace tumbletown {

namespace {

// Process-wide by nature: a signal reaches the process, not a game.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signo) { stopSignal = signo; }

}  // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Back to the default after the first one: a second signal ends a stuck game for good.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

const volatile std::sig_atomic_t* StopSignalFlag() { return &stopSignal; }

}  // namespace tumbletown
