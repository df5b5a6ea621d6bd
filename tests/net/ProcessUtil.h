#pragma once
// Starts our own binaries for tests and stops them by pid, always within a time bound.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nettest {

struct Child {
    pid_t pid = -1;
    int out = -1;  // its stdout
    std::string buffered;

    // stderrFd: where its stderr goes (the test's own when -1).
    bool Start(const std::string& path, const std::vector<std::string>& args, int stderrFd = -1) {
        return Spawn(path, args, stderrFd, "");
    }
    // stderrPath: a file for the child's stderr.
    bool Start(const std::string& path, const std::vector<std::string>& args, const std::string& stderrPath) {
        return Spawn(path, args, -1, stderrPath);
    }

    bool Spawn(const std::string& path, const std::vector<std::string>& args, int stderrFd, const std::string& stderrPath) {
        // A Child started again reads only the new process's lines.
        if (out >= 0) close(out);
        out = -1;
        buffered.clear();
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&fa, stderrFd, 2);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        if (!stderrPath.empty())
            posix_spawn_file_actions_addopen(&fa, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{path};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), ::environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        out = fds[0];
        if (rc != 0) {
            pid = -1;
            return false;
        }
        return true;
    }

    // One line of stdout, or false after the timeout.
    bool ReadLine(std::string& line, int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto nl = buffered.find('\n');
            if (nl != std::string::npos) {
                line = buffered.substr(0, nl);
                buffered.erase(0, nl + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[4096];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            buffered.append(buf, static_cast<size_t>(n));
        }
    }

    // Exit status after waiting at most timeoutMs; -1 when it had to be killed.
    int Wait(int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pid > 0) {
            int status = 0;
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    int Stop(int timeoutMs = 5000) {
        if (pid > 0) kill(pid, SIGTERM);
        return Wait(timeoutMs);
    }

    ~Child() {
        if (pid > 0) Stop(2000);
        if (out >= 0) close(out);
    }
};

// What a load run from one address needs: every bot connects from 127.0.0.1 at once.
inline std::vector<std::string> LoadRunLimits() {
    return {"--connects-per-second", "10000", "--connects-burst", "10000", "--handshakes-per-address", "10000",
            "--half-open-per-address", "4000", "--half-open", "4000"};
}

// Starts tumbletown-server on a free port of 127.0.0.1; returns the port or 0. SIGTERM stops it at
// once (no drain), so Stop() is quick whatever rooms are left.
inline int StartServer(Child& c, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--bind", "127.0.0.1", "--port", "0", "--log-level", "warn", "--drain-seconds", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!c.Start(TT_SERVER_BINARY, args)) return 0;
    std::string line;
    if (!c.ReadLine(line, 5000)) return 0;
    auto colon = line.rfind(':');
    if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) return 0;
    return std::stoi(line.substr(colon + 1));
}

}  // namespace nettest
