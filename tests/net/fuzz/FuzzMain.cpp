// libFuzzer entry for the server's message decoder (built by tools/fuzz-net, not by CMake).
#include "net/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return net::FuzzServerOneInput(data, size); }
