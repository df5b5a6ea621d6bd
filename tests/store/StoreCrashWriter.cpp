// store_crash_writer PATH self|wait
// Writes the crash entries to the store at PATH, saves, and then dies without any clean-up:
//   self  raises SIGKILL on itself the moment Save() returns;
//   wait  prints "saved" on stdout, keeps writing entries it never saves, and waits to be killed.
#include "engine/store/SettingsStore.h"
#include "tests/store/CrashEntries.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_crash_writer PATH self|wait\n");
        return 2;
    }
    engine::Log log;
    auto store = engine::SettingsStore::Open(argv[1], log);
    if (!store->IsPersistent()) return 3;
    // Overwrite each key once first so the saved state is the second value, not the first.
    for (int i = 0; i < store_test::kCrashEntryCount; ++i) store->SetString(store_test::CrashKey(i), "stale");
    for (int i = 0; i < store_test::kCrashEntryCount; ++i) store_test::WriteCrashEntry(*store, i);
    if (!store->Save()) return 4;

    if (std::strcmp(argv[2], "self") == 0) {
        ::kill(::getpid(), SIGKILL);
        return 5;  // not reached
    }
    std::printf("saved\n");
    std::fflush(stdout);
    // Unsaved writes in flight when the kill lands must not spoil what was saved.
    for (int n = 0; n < 2000; ++n) {
        store->SetInt("unsaved-" + std::to_string(n), n);
        ::usleep(10 * 1000);
    }
    return 6;  // the parent gave up on killing us: the test fails on this exit code
}
