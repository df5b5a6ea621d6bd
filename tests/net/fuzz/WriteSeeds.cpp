// Writes the seed corpus for tools/fuzz-net into the directory given.
#include <cstdio>
#include <string>

#include "net/Fuzz.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    int i = 0;
    for (auto& seed : net::FuzzSeedInputs()) {
        std::string path = std::string(argv[1]) + "/seed-" + std::to_string(i++);
        FILE* f = std::fopen(path.c_str(), "wb");
        // A file that cannot be opened, as when the directory does not exist, ends the run with
        // status 1; seeds written before it stay on disk.
        if (!f) return 1;
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
    return 0;
}
