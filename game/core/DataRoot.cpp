/*
 * Finds the data folder by testing directories for a catalog subfolder, and lists the content
 * files of a folder. The fallbacks are tried only after the upward walk has run out of parents. A
 * search that finds nothing comes back as an empty value, which the caller must check.
 */
#include "game/core/DataRoot.h"

#include <algorithm>
#include <filesystem>

#include <fmt/core.h>

namespace game {

namespace fs = std::filesystem;

namespace {
bool IsDataRoot(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir / "catalog", ec);
}
}  // namespace

std::string FindDataRoot(const std::string& startDir, const std::vector<std::string>& fallbacks,
                         std::vector<std::string>* tried) {
    std::error_code ec;
    if (!startDir.empty()) {
        // Resolving links and ".." first makes each parent_path step climb a real folder; the
        // plain path serves when that fails.
        fs::path dir = fs::weakly_canonical(fs::path(startDir), ec);
        if (ec) dir = fs::path(startDir);
        while (true) {
            fs::path candidate = dir / "data";
            if (tried) tried->push_back(candidate.string());
            if (IsDataRoot(candidate)) return candidate.string();
            // The root is its own parent, and a bare relative name has none, so both end the walk.
            // From /opt/game/bin the places tried are /opt/game/bin/data, /opt/game/data,
            // /opt/data and /data.
            if (!dir.has_parent_path() || dir.parent_path() == dir) break;
            dir = dir.parent_path();
        }
    }
    for (const std::string& f : fallbacks) {
        // An empty entry would otherwise test "catalog" in the working directory.
        if (f.empty()) continue;
        if (tried) tried->push_back(f);
        if (IsDataRoot(f)) return f;
    }
    return {};
}

std::string ExecutableDir() {
    std::error_code ec;
    // This link exists on Linux; where it can't be read, the empty result sends FindDataRoot
    // straight to its fallbacks.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
}

std::optional<std::vector<fs::path>> JsonFilesIn(const std::string& dir, std::string_view what,
                                                 std::vector<std::string>& errors) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        errors.push_back(fmt::format("{} folder {} is missing", what, dir));
        return std::nullopt;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified, so sorting gives the same order on every machine.
    std::sort(files.begin(), files.end());
    if (files.empty()) errors.push_back(fmt::format("{} folder {} holds no .json file", what, dir));
    return files;
}

}  // namespace game
