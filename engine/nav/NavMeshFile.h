#pragma once
// Saving a built mesh and loading it back, so a map's mesh is built once per version of the map
// and of the build settings. The file is a small header (magic, format version, settings hash,
// source hash, checksum) followed by Detour's tile. Nothing in a file is trusted: a short, bad
// or mismatched one loads as a null mesh with the reason, never as a mesh.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/nav/NavMesh.h"

namespace engine {

struct NavMeshLoadResult {
    std::shared_ptr<NavMesh> mesh;  // null when the file is missing or unusable
    std::string error;              // why it could not be used
    bool missing = false;           // no file at all (a first run, not a fault)
    double milliseconds = 0;
    explicit operator bool() const { return mesh != nullptr; }
};

class NavMeshFile {
public:
    static constexpr char kMagic[8] = {'T', 'T', 'N', 'A', 'V', 'M', 'S', 'H'};
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kHeaderSize = 48;
    static constexpr std::size_t kMaxFileSize = 64u << 20;

    // Of every build setting and of the builder's own revision: either changing misses the cache.
    static std::uint64_t SettingsHash(const NavMeshBuildSettings& settings);

    // `sourceHash` names what the mesh was built from (a map file's bytes, say).
    static std::vector<std::uint8_t> Serialize(const NavMesh& mesh, std::uint64_t sourceHash);
    // The mesh, when the bytes are a whole file of this format for this source and these settings.
    static NavMeshLoadResult Deserialize(const void* bytes, std::size_t size, std::uint64_t sourceHash,
                                         const NavMeshBuildSettings& settings);

    // Writes through a temporary file in the same folder and renames it over `path`, so a crash
    // or a full disk leaves the old file or none, never half of one. Creates the folder.
    static bool Save(const std::string& path, const NavMesh& mesh, std::uint64_t sourceHash, std::string* error = nullptr);
    static NavMeshLoadResult Load(const std::string& path, std::uint64_t sourceHash, const NavMeshBuildSettings& settings);
};

}  // namespace engine
