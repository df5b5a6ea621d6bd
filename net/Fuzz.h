#pragma once
// Fuzzing entry for the server's message decoder, shared by the bounded test in the suite and
// the libFuzzer build (tools/fuzz-net).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace net {

// Runs one input against a fresh in-memory server in which the fuzzing peer (unless the first
// byte's low bit asks to stay before the handshake) has created a room and a view, and a
// well-behaved member has joined. After the first byte the input is packets:
// [channel byte][u16 length, little-endian][bytes]...
int FuzzServerOneInput(const uint8_t* data, size_t size);

// Valid inputs covering every client message type, to start mutation from.
std::vector<std::vector<uint8_t>> FuzzSeedInputs();

}  // namespace net
