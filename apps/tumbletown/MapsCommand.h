#pragma once
// `tumbletown maps ...`: the saved maps of a data folder, so a built map can be shared as a file.
//   list                 the titles, one a line, oldest first
//   export TITLE FILE    the stored text of that map, byte for byte, into FILE
//   import FILE          a text written by export: checked as a load checks it (a JSON object, a
//                        known map, only sandbox objects are ever built), then stored under its title
// Returns the exit code: 0 done, 1 failed (no such map, unreadable or refused file, folder in use),
// 2 bad usage.
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace tumbletown {

int RunMapsInFolder(const std::string& dir, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err, engine::Log& log);

}  // namespace tumbletown
