#pragma once
// When a server loop serves its transport. By default as soon as input arrives: a message is
// relayed in the same wake-up it came in, and a peer's batch is sent once the input is drained,
// so batches grow only when there is more to read (under load), never by waiting. A minimum gap
// trades latency for fewer, larger datagrams: the loop sleeps out the rest of the gap first.
#include <unistd.h>

#include <algorithm>

#include "net/Clock.h"
#include "net/Transport.h"

namespace net {

class ServicePacer {
public:
    // With nothing to read the loop still wakes this often for the transport's resends and pings
    // and the server's own timers.
    static constexpr int kIdleWakeMs = 20;

    ServicePacer(const Clock& clock, double minGapSeconds) : clock_(clock), minGap_(std::max(0.0, minGapSeconds)) {
        last_ = clock_.Now();
    }

    // Blocks until input may be waiting (or the idle wake), honouring the minimum gap.
    void WaitForWork(ServerTransport& transport) {
        if (minGap_ > 0) {
            double rest = last_ + minGap_ - clock_.Now();
            if (rest > 0) usleep(static_cast<useconds_t>(rest * 1e6));
        }
        transport.Wait(kIdleWakeMs);
        last_ = clock_.Now();
    }
    // When the last wait ended: the start of the service that follows it.
    double LastWake() const { return last_; }

private:
    const Clock& clock_;
    double minGap_;
    double last_;
};

}  // namespace net
