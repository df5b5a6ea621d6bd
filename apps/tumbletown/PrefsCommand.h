#pragma once
// `tumbletown prefs ...`: look at and edit the settings store from the command line.
#include "engine/store/SettingsStore.h"

#include <ostream>
#include <string>
#include <vector>

namespace engine_app {

// `args` are the words after "prefs":
//   dump                          the whole store as one JSON object on one line
//   get KEY                       the value alone; 1 when the key is absent
//   set KEY int|float|string V    store and save; 2 when V does not parse as the type
//   delete KEY                    remove and save (an absent key is not an error)
// Returns the process exit code: 0 done, 1 failed (absent key, save failed), 2 bad usage.
int RunPrefsCommand(engine::SettingsStore& store, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err);

// The same on the data folder `dir`. dump and get read the store file as it is (read-only, also
// while a game runs, which shows what that game saved last) and fail with 1 when it cannot be
// read. set and delete need the folder to themselves: while a game runs on it they refuse with 1,
// since that game's next save would overwrite the change.
int RunPrefsInFolder(const std::string& dir, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err, engine::Log& log);

}  // namespace engine_app
