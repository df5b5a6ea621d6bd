#pragma once
// The game executable run to its end from a test, its stdout kept.
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace apptest {

struct GameRun {
    int exitCode = -1;
    std::string out;
};

// Runs the game with the arguments (already shell-quoted where needed); stderr is dropped, or
// with `withStderr` read along with the output.
inline GameRun RunGame(const std::string& args, bool withStderr = false) {
    const std::string cmd =
        std::string("'") + TUMBLETOWN_BIN + "' " + args + (withStderr ? " 2>&1" : " 2>/dev/null") + " </dev/null";
    GameRun r;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace apptest
