/*
 * Carries out one maps command on a data folder: prints the saved titles, writes one map to a
 * file, or checks a file and stores it. The words are matched first, then the settings store is
 * opened in the mode the verb needs and attached to a Context made for this call.
 * GameSavingManager is handed neither store nor Context, so both must be in place before it is
 * used.
 */
#include "apps/tumbletown/MapsCommand.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/core/Context.h"
#include "engine/platform/DataDir.h"
#include "engine/store/ContextStore.h"
#include "engine/store/SettingsStore.h"
#include "game/catalog/CatalogLoader.h"
#include "game/catalog/DataModel.h"
#include "game/core/DataRoot.h"
#include "game/sandbox/GameSavingManager.h"

namespace tumbletown {

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
#ifdef TT_SOURCE_DATA_DIR
constexpr const char* kSourceDataDir = TT_SOURCE_DATA_DIR;
#else
constexpr const char* kSourceDataDir = "";
#endif

int Usage(std::ostream& err) {
    err << "usage: tumbletown maps list\n"
           "       tumbletown maps export TITLE FILE\n"
           "       tumbletown maps import FILE\n";
    return kUsage;
}

}  // namespace

int RunMapsInFolder(const std::string& dir, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err, engine::Log& log) {
    // The word count is part of each match, so args is not read past its end and a title with
    // spaces must arrive as one word: export, My Town, town.json makes three.
    const bool list = args.size() == 1 && args[0] == "list";
    const bool exporting = args.size() == 3 && args[0] == "export";
    const bool importing = args.size() == 2 && args[0] == "import";
    if (!list && !exporting && !importing) return Usage(err);
    const std::string path = (std::filesystem::path(dir) / "settings.db").string();

    engine::Context ctx;
    ctx.log().SetStderr(false);
    engine::Context::Scope scope(ctx);
    // Lives outside the import branch so that the folder is still locked when StoreText runs.
    // Listing and exporting never take the lock.
    std::optional<engine::DataDirLock> lock;
    if (importing) {
        std::string error;
        if (!engine::EnsureDirectory(dir, error)) {
            err << "maps: cannot use the data folder " << dir << ": " << error << "\n";
            return kFailed;
        }
        lock.emplace(engine::DataDirLock::Acquire(dir));
        // Only InUse stops here. With another status the import goes on, and IsPersistent below
        // decides whether the folder can take it.
        if (lock->status() == engine::DataDirLock::Status::InUse) {
            err << "maps: " << lock->message() << "; close it first, or its next save would undo the import\n";
            return kFailed;
        }
        auto store = engine::SettingsStore::Open(path, log);
        if (!store->IsPersistent()) {
            err << "maps: cannot write the settings store " << path << ": " << store->problem() << "\n";
            return kFailed;
        }
        engine::AttachSettingsStore(ctx, std::move(store));
    } else {
        // Reading needs neither the lock nor EnsureDirectory, so list and export do not create the
        // folder.
        auto store = engine::SettingsStore::Open(path, log, engine::SettingsStore::OpenMode::ReadOnly);
        if (store->access() == engine::SettingsStore::Access::Unreadable) {
            err << "maps: cannot read the settings store " << path << ": " << store->problem() << "\n";
            return kFailed;
        }
        engine::AttachSettingsStore(ctx, std::move(store));
    }

    if (list) {
        for (const std::string& title : game::GameSavingManager::GetSavedGamesList()) out << title << "\n";
        return kOk;
    }
    if (exporting) {
        const std::string& title = args[1];
        const std::string text = game::GameSavingManager::GetSavedText(title);
        if (text.empty()) {
            err << "maps: no saved map is called \"" << title << "\"\n";
            return kFailed;
        }
        // Binary mode keeps the stored bytes as they are; trunc replaces a file that already
        // exists.
        std::ofstream file(args[2], std::ios::binary | std::ios::trunc);
        file << text;
        // Closing flushes the buffered text, so the test after it also catches a late write error
        // such as a full disk. A file that could not be opened ends there too.
        file.close();
        if (!file) {
            err << "maps: cannot write " << args[2] << "\n";
            return kFailed;
        }
        return kOk;
    }

    std::ifstream file(args[1], std::ios::binary);
    if (!file) {
        err << "maps: cannot read " << args[1] << "\n";
        return kFailed;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The catalog tells which objects a saved map may build.
    const std::string dataRoot = game::FindDataRoot(game::ExecutableDir(), {kSourceDataDir});
    // Validate is given only the text, so the catalog has to be in the Context as a DataModel
    // before that call.
    engine::GameObject* managers = ctx.CreateGameObject("Managers");
    managers->AddComponent<game::DataModel>(game::LoadCatalogDir(dataRoot + "/catalog").content);
    std::string why;
    const auto info = game::GameSavingManager::Validate(text, &why);
    if (!info) {
        err << "maps: " << args[1] << " is not a saved map: " << why << "\n";
        return kFailed;
    }
    // The title comes from the checked text, not from the file's name, and the text is stored as
    // it was read.
    if (!game::GameSavingManager::StoreText(info->title, text, &why)) {
        err << "maps: cannot store \"" << info->title << "\": " << why << "\n";
        return kFailed;
    }
    out << info->title << "\n";
    return kOk;
}

}  // namespace tumbletown
