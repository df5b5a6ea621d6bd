/*
 * Turns server snapshots into Prometheus text and loads the JSON document that is kept for the
 * game. PrometheusText passes each snapshot through WriteSeries into one Writer, which collects
 * samples by metric family and joins the families at the end. RemoteConfig::Load is separate: it
 * reads and checks a file, then replaces the stored document under a lock.
 */
#include "apps/tumbletown-server/Fleet.h"

#include <fmt/format.h>

#include <algorithm>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fleet {

const char* StateName(State s) {
    switch (s) {
        case State::Starting: return "starting";
        case State::Ready: return "ready";
        case State::Allocated: return "allocated";
        case State::Draining: return "draining";
        case State::ShutDown: return "shut down";
    }
    return "unknown";
}

// Counts a tick in the first bucket whose bound holds it, so the bounds must ascend and the
// buckets are not cumulative yet; WriteSeries adds them up. A tick above the last bound enters no
// bucket, only count and sum, and so shows up under +Inf.
void TickHistogram::Add(double seconds) {
    for (size_t i = 0; i < kBounds.size(); ++i) {
        if (seconds <= kBounds[i]) {
            ++buckets[i];
            break;
        }
    }
    ++count;
    sum += seconds;
}

namespace {

// Metric label values: lower case, words joined by '_' ("room full" -> room_full).
std::string LabelValue(std::string_view text) {
    std::string out;
    // Only spaces and hyphens change, so "shut down" becomes shut_down; other characters, capitals
    // and quotes included, pass as they are.
    for (char c : text) out += (c == ' ' || c == '-') ? '_' : c;
    return out;
}

// Samples go to their family's group, so several workers' figures still come out one family at
// a time as the format wants.
class Writer {
public:
    // Holds for the samples that follow, until the next call; Plain leaves the label out.
    void SetWorker(const std::string& label) { worker_ = fmt::format("worker=\"{}\"", label); }
    // Selects the family that Sample and Plain append to, so it must come before them. The first
    // call for a name writes the HELP and TYPE lines. A later one, for the next worker, only goes
    // back to that group, since the format allows those lines once per metric.
    void Head(std::string_view name, std::string_view type, std::string_view help) {
        auto it = std::find_if(families_.begin(), families_.end(), [&](auto& f) { return f.first == name; });
        if (it != families_.end()) {
            current_ = static_cast<size_t>(it - families_.begin());
            return;
        }
        current_ = families_.size();
        families_.emplace_back(std::string(name), fmt::format("# HELP {} {}\n# TYPE {} {}\n", name, help, name, type));
    }
    // Builds name{worker="1",direction="in"} and the value; the comma appears only if there are
    // further labels.
    void Sample(std::string_view name, double value, std::string_view labels = {}) {
        fmt::format_to(std::back_inserter(families_[current_].second), "{}{{{}{}{}}} {}\n", name, worker_,
                       labels.empty() ? "" : ",", labels, value);
    }
    void Plain(std::string_view name, double value) {
        fmt::format_to(std::back_inserter(families_[current_].second), "{} {}\n", name, value);
    }
    std::string Take() {
        std::string out;
        for (auto& f : families_) out += f.second;
        return out;
    }

private:
    std::string worker_;
    // A vector, not a map, so that families come out in the order they were first named.
    std::vector<std::pair<std::string, std::string>> families_;
    size_t current_ = 0;
};

void WriteSeries(Writer& w, const Snapshot& s, bool processWide);

}  // namespace

std::string PrometheusText(const Snapshot& s, int worker) { return PrometheusText(s, {}, std::to_string(worker)); }

// The other workers are labelled from 1 up, so mainLabel must not be one of those numbers or two
// snapshots would claim the same series. Process-wide series come from main alone, as they carry
// no worker label to tell copies apart.
std::string PrometheusText(const Snapshot& main, const std::vector<Snapshot>& workers, const std::string& mainLabel) {
    Writer w;
    w.SetWorker(mainLabel);
    WriteSeries(w, main, true);
    for (size_t i = 0; i < workers.size(); ++i) {
        w.SetWorker(std::to_string(i + 1));
        WriteSeries(w, workers[i], false);
    }
    return w.Take();
}

namespace {
void WriteSeries(Writer& w, const Snapshot& s, bool processWide) {
    const net::ServerStats& st = s.server;
    if (processWide) {

        // Process-wide: the lifecycle, one series per state with the current one at 1.
        w.Head("tumbletown_state", "gauge", "Lifecycle state of this server (1 for the current one).");
        for (State x : {State::Starting, State::Ready, State::Allocated, State::Draining, State::ShutDown})
            w.Plain(fmt::format("tumbletown_state{{state=\"{}\"}}", LabelValue(StateName(x))), x == s.state ? 1 : 0);
        w.Head("tumbletown_uptime_seconds", "gauge", "Seconds since the server started.");
        w.Plain("tumbletown_uptime_seconds", s.uptime);
        w.Head("tumbletown_drain_seconds_left", "gauge", "Seconds the drain still allows running rooms (0 when not draining).");
        w.Plain("tumbletown_drain_seconds_left", s.drainLeft);
    }

    w.Head("tumbletown_rooms", "gauge", "Rooms open on the worker.");
    w.Sample("tumbletown_rooms", st.rooms);
    w.Head("tumbletown_members", "gauge", "Active members in the worker's rooms.");
    w.Sample("tumbletown_members", st.members);
    w.Head("tumbletown_peers", "gauge", "Connected peers, in rooms or not.");
    w.Sample("tumbletown_peers", st.peers);

    w.Head("tumbletown_messages_total", "counter", "Messages received (in) and queued to peers (out).");
    w.Sample("tumbletown_messages_total", static_cast<double>(st.messagesIn), "direction=\"in\"");
    w.Sample("tumbletown_messages_total", static_cast<double>(st.messagesOut), "direction=\"out\"");
    w.Head("tumbletown_packets_total", "counter", "Packets received and handed to the transport.");
    w.Sample("tumbletown_packets_total", static_cast<double>(st.packetsIn), "direction=\"in\"");
    w.Sample("tumbletown_packets_total", static_cast<double>(st.packetsOut), "direction=\"out\"");
    w.Head("tumbletown_bytes_total", "counter", "Payload bytes received and sent (without transport headers).");
    w.Sample("tumbletown_bytes_total", static_cast<double>(st.bytesIn), "direction=\"in\"");
    w.Sample("tumbletown_bytes_total", static_cast<double>(st.bytesOut), "direction=\"out\"");
    w.Head("tumbletown_states_relayed_total", "counter", "State records delivered (one per recipient).");
    w.Sample("tumbletown_states_relayed_total", static_cast<double>(st.statesRelayed));
    w.Head("tumbletown_states_dropped_total", "counter", "State batches dropped for peers over their send cap.");
    w.Sample("tumbletown_states_dropped_total", static_cast<double>(st.statesDropped));

    w.Head("tumbletown_refusals_total", "counter",
           "Operations and connections refused, by reason (admission: before the transport handshake).");
    // The index is the numeric error code, which also supplies the reason label. Code 0 is left
    // out.
    for (size_t code = 1; code < st.refusals.size(); ++code) {
        w.Sample("tumbletown_refusals_total", static_cast<double>(st.refusals[code]),
                 fmt::format("reason=\"{}\"", LabelValue(net::ErrorCodeName(static_cast<net::ErrorCode>(code)))));
    }
    // These counts come from the admission snapshot rather than the server's refusals; the prefix
    // keeps their reasons apart from the error code names in the same family.
    const std::pair<const char*, uint64_t> admission[] = {
        {"admission_cookie", s.admission.refusedCookie},
        {"admission_rate", s.admission.refusedRate},
        {"admission_half_open", s.admission.refusedHalfOpen},
        {"admission_malformed", s.admission.droppedMalformed},
    };
    for (auto& [reason, n] : admission)
        w.Sample("tumbletown_refusals_total", static_cast<double>(n), fmt::format("reason=\"{}\"", reason));
    w.Head("tumbletown_rate_limited_total", "counter", "Messages dropped over a peer's rate.");
    w.Sample("tumbletown_rate_limited_total", static_cast<double>(st.rateLimited));
    w.Head("tumbletown_faults_total", "counter", "Malformed or unexpected messages from peers.");
    w.Sample("tumbletown_faults_total", static_cast<double>(st.faults));
    w.Head("tumbletown_peers_cut_total", "counter", "Peers the server cut (faults, too slow, handshake).");
    w.Sample("tumbletown_peers_cut_total", static_cast<double>(st.peersCut));

    w.Head("tumbletown_tick_seconds", "histogram", "Time one server tick takes: receive, handle, send.");
    // Prometheus expects each bucket to include all smaller ones: counts of 3, 2 and 0 are written
    // as 3, 5 and 5. With one more tick above the last bound, count is 6, and that is the +Inf
    // value.
    uint64_t cumulative = 0;
    for (size_t i = 0; i < TickHistogram::kBounds.size(); ++i) {
        cumulative += s.ticks.buckets[i];
        w.Sample("tumbletown_tick_seconds_bucket", static_cast<double>(cumulative),
                 fmt::format("le=\"{}\"", TickHistogram::kBounds[i]));
    }
    w.Sample("tumbletown_tick_seconds_bucket", static_cast<double>(s.ticks.count), "le=\"+Inf\"");
    w.Sample("tumbletown_tick_seconds_sum", s.ticks.sum);
    w.Sample("tumbletown_tick_seconds_count", static_cast<double>(s.ticks.count));
    w.Head("tumbletown_redirects_total", "counter", "Creates and joins the lobby sent on to a game server.");
    w.Sample("tumbletown_redirects_total", static_cast<double>(st.redirects));
}
}  // namespace

// Returns false with a reason in error and leaves the earlier document in place, so a bad edit
// does not replace a working one. An empty file fails as invalid JSON.
bool RemoteConfig::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot read '{}'", path);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = fmt::format("cannot read '{}'", path);
        return false;
    }
    // The text is kept exactly as read; parsing only checks it, and the parsed result is thrown
    // away.
    auto doc = std::make_shared<std::string>(text.str());
    try {
        // The game reads members of one object; anything else would only fail on every phone.
        if (!nlohmann::json::parse(*doc).is_object()) {
            error = fmt::format("'{}' is JSON but not an object", path);
            return false;
        }
    } catch (const nlohmann::json::parse_error& e) {
        error = fmt::format("'{}' is not valid JSON: {}", path, e.what());
        return false;
    }
    // The lock covers just the swap, so reading and parsing hold nobody up. Whoever still has a
    // copy of the old pointer keeps the old text alive.
    std::lock_guard lock(mutex_);
    doc_ = std::move(doc);
    return true;
}

}  // namespace fleet
