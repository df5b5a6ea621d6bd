#pragma once
// A redis-server of a test's own on 127.0.0.1: a free port, its own data folder, no persistence,
// stopped by pid. Tests that need it skip when it is not installed, except in CI, where that fails.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/net/ProcessUtil.h"

namespace nettest {

inline std::string FindRedisServer() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/usr/sbin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / "redis-server";
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

inline int FreeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Why a test cannot have a redis-server ("" when it can), and whether that is a failure (CI).
inline std::string RedisMissing(bool& isFailure) {
    const char* ci = std::getenv("CI");
    isFailure = ci && std::string(ci) == "true";
    return FindRedisServer().empty() ? "redis-server is not installed (tools/install-deps installs it)" : "";
}

struct RedisProcess {
    Child child;
    std::filesystem::path dir;
    int port = 0;

    // Starts it under `folder` (created, removed again by Stop). The caller waits until it answers.
    bool Start(const std::filesystem::path& folder) {
        dir = folder;
        std::filesystem::create_directories(dir);
        port = FreeTcpPort();
        if (port <= 0) return false;
        return child.Start(FindRedisServer(),
                           {"--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
                            "--dir", dir.string(), "--logfile", ""},
                           (dir / "redis.log").string());
    }
    void Stop() {
        child.Stop();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
};

}  // namespace nettest
