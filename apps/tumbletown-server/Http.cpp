/*
 * Serves small read-only GET endpoints over HTTP on a thread apart from the game server. Start
 * binds on the caller's thread, so a failure comes back as an error string, and only then starts
 * the accept loop. Handlers work on a snapshot copy or a shared pointer taken from the board or
 * the configuration, so a slow client never holds their locks. Stop ends the loop and joins the
 * thread.
 */
#include "apps/tumbletown-server/Http.h"

#include <httplib.h>

#include <chrono>

namespace fleet {

Http::Http(const Board& board, const RemoteConfig& config) : board_(board), config_(config) {}

Http::~Http() { Stop(); }

bool Http::Start(const std::string& host, int port, std::string& error) {
    server_ = std::make_unique<httplib::Server>();
    auto& s = *server_;
    // Probes and scrapes are small and quick: a few threads, short timeouts, no bodies taken.
    s.new_task_queue = [] { return new httplib::ThreadPool(4); };
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_keep_alive_max_count(10);
    s.set_payload_max_length(1024);

    s.Get("/healthz", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
    s.Get("/readyz", [this](const httplib::Request&, httplib::Response& res) {
        State state = board_.Read().state;
        res.status = TakesPlayers(state) ? 200 : 503;
        res.set_content(std::string(StateName(state)) + "\n", "text/plain");
    });
    s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        // One copy feeds the whole answer, so the lobby's and the workers' figures come from the
        // same publish.
        Snapshot snap = board_.Read();
        std::string text = snap.workers.empty() ? PrometheusText(snap, 0) : PrometheusText(snap, snap.workers, "lobby");
        res.set_content(text, "text/plain; version=0.0.4; charset=utf-8");
    });
    s.Get("/config", [this](const httplib::Request&, httplib::Response& res) {
        auto doc = config_.Document();
        // The pointer held here keeps the text alive even if the configuration moves on to another
        // document meanwhile.
        if (!doc) {
            res.status = 404;
            res.set_content("no configuration document (--config)\n", "text/plain");
            return;
        }
        res.set_content(*doc, "application/json");
    });

    if (port == 0) {
        port_ = s.bind_to_any_port(host);
        if (port_ <= 0) {
            error = "cannot listen for HTTP on " + host;
            return false;
        }
    } else if (!s.bind_to_port(host, port)) {
        error = "cannot listen for HTTP on " + host + ":" + std::to_string(port);
        return false;
    } else {
        port_ = port;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

void Http::Stop() {
    // Also covers a Start that never ran and a second call from the destructor.
    if (!server_) return;
    // stop() only reaches a server that is already in its accept loop.
    for (int i = 0; i < 2000 && thread_.joinable() && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace fleet
