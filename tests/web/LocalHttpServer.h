#pragma once
// A small HTTP server of the test's own on 127.0.0.1 (any free port), stopped with the fixture.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace web_test {

class LocalHttpServer {
public:
    // `routes` adds the test's own answers before the server starts listening.
    explicit LocalHttpServer(const std::function<void(httplib::Server&)>& routes = {}) {
        if (routes) routes(server_);
        // One request per connection: a client's idle connection never holds the stop up.
        server_.set_keep_alive_max_count(1);
        // Answers after `ms` milliseconds (at most 3 s), or at once when the fixture stops.
        server_.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            const int ms = req.has_param("ms") ? std::stoi(req.get_param_value("ms")) : 3000;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 3000 ? ms : 3000);
            while (!stopping_ && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res.set_content("slow " + std::to_string(ms), "text/plain");
        });
        // Listening once bound: a request made before the thread runs waits in the backlog.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would be lost and the join would hang.
        for (int i = 0; i < 400 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~LocalHttpServer() {
        stopping_ = true;
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    httplib::Server& server() { return server_; }
    int port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    std::atomic<bool> stopping_{false};
    int port_ = -1;
    std::thread thread_;
};

}  // namespace web_test
