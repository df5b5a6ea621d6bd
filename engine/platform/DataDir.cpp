#include "engine/platform/DataDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {
constexpr const char* kAppFolder = "tumbletown";
constexpr const char* kLocalFallback = "tumbletown-data";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}
}  // namespace

std::string ResolveDataDir(const std::string& overrideDir) {
    if (!overrideDir.empty()) return overrideDir;
    std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return (fs::path(xdg) / kAppFolder).string();
    std::string home = Env("HOME");
    if (!home.empty()) return (fs::path(home) / ".local" / "share" / kAppFolder).string();
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return kLocalFallback;  // the current folder is gone; a relative name is the best left
    return (cwd / kLocalFallback).string();
}

bool EnsureDirectory(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "empty folder name";
        return false;
    }
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        error = "cannot create folder " + path + ": " + ec.message();
        return false;
    }
    if (!fs::is_directory(path, ec)) {
        error = path + " exists but is not a folder";
        return false;
    }
    return true;
}

}  // namespace engine
