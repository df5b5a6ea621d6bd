#pragma once
// The health, readiness, metrics and configuration endpoints, served on a thread of their own.
// They only read what the server's thread publishes (fleet::Board, fleet::RemoteConfig).
#include <memory>
#include <string>
#include <thread>

#include "apps/tumbletown-server/Fleet.h"

namespace httplib {
class Server;
}

namespace fleet {

class Http {
public:
    Http(const Board& board, const RemoteConfig& config);
    ~Http();  // stops the thread
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Binds host:port (0: any free port) and starts serving; false and why when it cannot.
    bool Start(const std::string& host, int port, std::string& error);
    int Port() const { return port_; }
    void Stop();

private:
    const Board& board_;
    const RemoteConfig& config_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace fleet
