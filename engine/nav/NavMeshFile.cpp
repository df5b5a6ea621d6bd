/*
 * Turns a finished navigation mesh into bytes and back, and keeps those bytes in a file so that an
 * unchanged map need not be built again. The bytes are a fixed header followed by Detour's raw
 * tile. Save gets them from Serialize and writes them through a temporary file; Load reads the
 * whole file and passes it to Deserialize, which matches the header against the caller's settings
 * and source hash before the tile reaches Detour. Serialize and CheckTile both work out section
 * positions from the counts in the tile header, so they must agree on the layout.
 */
#include "engine/nav/NavMeshFile.h"

#include <DetourNavMesh.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/Hash.h"
#include "engine/nav/NavMeshImpl.h"

namespace engine {

namespace {

// Moves on whenever the build steps change what a mesh looks like for the same settings.
constexpr std::uint32_t kBuilderRevision = 1;

// Field offsets of the header. Numbers are stored in the machine's own order: a file from a
// machine of the other order fails the version check and is rebuilt.
constexpr std::size_t kOffVersion = 8, kOffTileSize = 12, kOffSettings = 16, kOffSource = 24, kOffChecksum = 32,
                      kOffBuildMs = 40;

// Writes as many bytes as the argument's type has, so that type must fit its slot: Serialize casts
// the tile size to 32 bits because only bytes 12 to 15 belong to it. The buffer must already be
// large enough.
template <class T> void Put(std::vector<std::uint8_t>& out, std::size_t at, T v) { std::memcpy(out.data() + at, &v, sizeof v); }
// T must be the type that Put stored at this offset. Copying avoids reading through a pointer that
// may not be aligned for T.
template <class T> T Get(const std::uint8_t* in, std::size_t at) {
    T v;
    std::memcpy(&v, in + at, sizeof v);
    return v;
}

// Rounds up to a multiple of four, as Detour pads each section of a tile: 5 becomes 8 and 8 stays
// 8.
constexpr std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Detour reads a tile by the counts in its header without checking them against the data, so
// every count, index and range is checked here first: a wrong one would read out of bounds.
std::string CheckTile(const std::uint8_t* d, std::size_t size) {
    // Must come first, as the copy below reads a whole header.
    if (size < sizeof(dtMeshHeader)) return "the mesh data is shorter than its header";
    dtMeshHeader h;
    std::memcpy(&h, d, sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC) return "the mesh data has the wrong magic";
    if (h.version != DT_NAVMESH_VERSION) return "the mesh data is of another Detour version";
    if (h.x != 0 || h.y != 0 || h.layer != 0) return "the mesh data is not a single tile";
    // The cap of 16,777,216 keeps the section sizes and their sum far from overflowing a 64-bit
    // size, so the size comparison below can be relied on.
    constexpr int kLimit = 1 << 24;
    const int counts[] = {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount, h.detailTriCount,
                          h.bvNodeCount, h.offMeshConCount};
    for (int c : counts)
        if (c < 0 || c > kLimit) return "the mesh data has an impossible count";
    if (h.polyCount == 0 || h.vertCount == 0) return "the mesh data is empty";
    // Off-mesh links would sit after the ground polygons. With none, their base index must equal
    // the polygon count.
    if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount) return "the mesh data has unexpected off-mesh links";
    if (h.detailMeshCount != h.polyCount) return "the mesh data's detail does not match its polygons";
    if (!Finite3(h.bmin) || !Finite3(h.bmax) || !std::isfinite(h.bvQuantFactor) || !std::isfinite(h.walkableHeight) ||
        !std::isfinite(h.walkableRadius) || !std::isfinite(h.walkableClimb))
        return "the mesh data has a bad number in its header";

    const auto n = [](int c) { return static_cast<std::size_t>(c); };
    // The sections in the order Detour lays them out. Their sum must match the size exactly, which
    // keeps the walk below inside the buffer for any counts that pass.
    const std::size_t headerSize = Align4(sizeof(dtMeshHeader));
    const std::size_t vertsSize = Align4(sizeof(float) * 3 * n(h.vertCount));
    const std::size_t polysSize = Align4(sizeof(dtPoly) * n(h.polyCount));
    const std::size_t linksSize = Align4(sizeof(dtLink) * n(h.maxLinkCount));
    const std::size_t detailMeshesSize = Align4(sizeof(dtPolyDetail) * n(h.detailMeshCount));
    const std::size_t detailVertsSize = Align4(sizeof(float) * 3 * n(h.detailVertCount));
    const std::size_t detailTrisSize = Align4(4 * n(h.detailTriCount));
    const std::size_t bvTreeSize = Align4(sizeof(dtBVNode) * n(h.bvNodeCount));
    if (headerSize + vertsSize + polysSize + linksSize + detailMeshesSize + detailVertsSize + detailTrisSize + bvTreeSize != size)
        return "the mesh data's size does not match its counts";

    const std::uint8_t* p = d + headerSize;
    for (int i = 0; i < h.vertCount; ++i) {
        float v[3];
        std::memcpy(v, p + sizeof v * n(i), sizeof v);
        if (!Finite3(v)) return "the mesh data has a bad vertex";
    }
    p += vertsSize;
    // Remembered for the detail triangles, whose valid indices depend on how many vertices their
    // polygon has.
    std::vector<int> polyVerts(n(h.polyCount));
    for (int i = 0; i < h.polyCount; ++i) {
        dtPoly poly;
        std::memcpy(&poly, p + sizeof poly * n(i), sizeof poly);
        // The upper bound also protects the loop below, since verts and neis have exactly that
        // many slots.
        if (poly.getType() != DT_POLYTYPE_GROUND || poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
            return "the mesh data has a bad polygon";
        for (int k = 0; k < poly.vertCount; ++k) {
            if (poly.verts[k] >= h.vertCount) return "a polygon of the mesh data names a missing vertex";
            const unsigned short nei = poly.neis[k];
            // Neighbours are stored one higher than their index, with 0 for none, so a value equal
            // to the count is valid: among 10 polygons, 10 names the last and 11 is refused.
            // Values with DT_EXT_LINK set mark a tile border, not a polygon.
            if (!(nei & DT_EXT_LINK) && nei > h.polyCount) return "a polygon of the mesh data names a missing neighbour";
        }
        polyVerts[n(i)] = poly.vertCount;
    }
    // The links are passed over unchecked because Detour fills them in again when it adds the
    // tile.
    p += polysSize + linksSize;
    for (int i = 0; i < h.detailMeshCount; ++i) {
        dtPolyDetail dm;
        std::memcpy(&dm, p + sizeof dm * n(i), sizeof dm);
        // Widened before adding, because a 32-bit sum could wrap: a base of 4294967295 plus 1
        // would become 0 and pass.
        if (std::size_t{dm.vertBase} + dm.vertCount > n(h.detailVertCount) || std::size_t{dm.triBase} + dm.triCount > n(h.detailTriCount))
            return "the mesh data's detail reaches past its end";
        const std::uint8_t* tris = d + headerSize + vertsSize + polysSize + linksSize + detailMeshesSize + detailVertsSize;
        // Each detail triangle takes four bytes: three vertex indices and a byte of edge flags.
        // Indices below the polygon's vertex count mean its own corners, and the rest its extra
        // detail vertices, so 5 corners and 3 extras allow 0 to 7.
        for (unsigned t = 0; t < dm.triCount; ++t)
            for (int k = 0; k < 3; ++k)
                if (tris[(std::size_t{dm.triBase} + t) * 4 + n(k)] >= polyVerts[n(i)] + dm.vertCount)
                    return "a detail triangle of the mesh data names a missing vertex";
    }
    p += detailMeshesSize;
    for (int i = 0; i < h.detailVertCount; ++i) {
        float v[3];
        std::memcpy(v, p + sizeof v * n(i), sizeof v);
        if (!Finite3(v)) return "the mesh data has a bad detail vertex";
    }
    p += detailVertsSize + detailTrisSize;
    // A skip may reach the end of the array but not pass it: of 10 nodes, node 7 can skip at most
    // 3. The value is widened before it is negated because the lowest int has no positive
    // counterpart.
    for (int i = 0; i < h.bvNodeCount; ++i) {
        dtBVNode node;
        std::memcpy(&node, p + sizeof node * n(i), sizeof node);
        // Leaves name a polygon; inner nodes hold how many nodes to skip.
        if (node.i >= h.polyCount || (node.i < 0 && -static_cast<long long>(node.i) > h.bvNodeCount - i)) return "the mesh data's search tree is broken";
    }
    return {};
}

// Reads errno when called, so call it before any cleanup that could change it.
std::string Errno(const std::string& what, const std::string& path) { return what + " " + path + ": " + std::strerror(errno); }

}  // namespace

// The hash of the versions seeds the hash of the settings, so a change in either gives a new value
// and old files are refused. Floats are hashed by their bits, so even a tiny difference counts. A
// new setting that affects the mesh must be added to the list, or files built with its old value
// would still be accepted.
std::uint64_t NavMeshFile::SettingsHash(const NavMeshBuildSettings& s) {
    const float fields[] = {s.agentRadius,    s.agentHeight,     s.agentMaxClimb,          s.agentMaxSlope,
                            s.cellSize,       s.cellHeight,      s.minRegionArea,          s.mergeRegionArea,
                            s.maxEdgeLength,  s.maxSimplificationError, s.detailSampleDistance, s.detailSampleMaxError};
    const std::uint32_t versions[] = {kVersion, kBuilderRevision, static_cast<std::uint32_t>(DT_NAVMESH_VERSION)};
    return HashBytes(fields, sizeof fields, HashBytes(versions, sizeof versions));
}

// Returns an empty vector when the mesh holds no tile, which Save reports as an error. Only tile 0
// is read because a mesh here is one tile.
std::vector<std::uint8_t> NavMeshFile::Serialize(const NavMesh& mesh, std::uint64_t sourceHash) {
    const dtNavMesh* nav = mesh.data().mesh;
    const dtMeshTile* tile = nav ? nav->getTile(0) : nullptr;
    if (!tile || !tile->data || tile->dataSize <= 0) return {};
    const std::size_t tileSize = static_cast<std::size_t>(tile->dataSize);
    std::vector<std::uint8_t> out(kHeaderSize + tileSize);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    Put(out, kOffVersion, kVersion);
    Put(out, kOffTileSize, static_cast<std::uint32_t>(tileSize));
    Put(out, kOffSettings, SettingsHash(mesh.settings()));
    Put(out, kOffSource, sourceHash);
    Put(out, kOffChecksum, HashBytes(tile->data, tileSize));
    Put(out, kOffBuildMs, mesh.buildMilliseconds());
    std::memcpy(out.data() + kHeaderSize, tile->data, tileSize);
    // The links part is Detour's run-time state, filled in when the tile is added: zero it so
    // the same mesh always gives the same bytes.
    const auto* h = reinterpret_cast<const dtMeshHeader*>(tile->data);
    // Links come after the header, vertices and polygons, so their offset is the sum of those
    // three padded sizes.
    const std::size_t linksAt = Align4(sizeof(dtMeshHeader)) + Align4(sizeof(float) * 3 * static_cast<std::size_t>(h->vertCount)) +
                                Align4(sizeof(dtPoly) * static_cast<std::size_t>(h->polyCount));
    std::memset(out.data() + kHeaderSize + linksAt, 0, Align4(sizeof(dtLink) * static_cast<std::size_t>(h->maxLinkCount)));
    // Polygons carry their first link too.
    for (int i = 0; i < h->polyCount; ++i) {
        dtPoly poly;
        std::uint8_t* at = out.data() + kHeaderSize + Align4(sizeof(dtMeshHeader)) +
                           Align4(sizeof(float) * 3 * static_cast<std::size_t>(h->vertCount)) + sizeof(dtPoly) * static_cast<std::size_t>(i);
        std::memcpy(&poly, at, sizeof poly);
        // Matches the cleared links: no polygon may point into a list that is now all zeros.
        poly.firstLink = DT_NULL_LINK;
        std::memcpy(at, &poly, sizeof poly);
    }
    // Has to follow the clearing above, because Deserialize hashes the tile bytes as they stand in
    // the file.
    Put(out, kOffChecksum, HashBytes(out.data() + kHeaderSize, tileSize));
    return out;
}

// Each check makes the next one possible: the header length before any field is read, the tile
// length before hashing, the checksum before CheckTile. On success, milliseconds is the time this
// load took, while the mesh keeps the time of its original build.
NavMeshLoadResult NavMeshFile::Deserialize(const void* bytes, std::size_t size, std::uint64_t sourceHash,
                                           const NavMeshBuildSettings& settings) {
    const auto started = std::chrono::steady_clock::now();
    NavMeshLoadResult result;
    auto fail = [&](std::string why) {
        result.error = std::move(why);
        return result;
    };
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    if (!in || size < kHeaderSize) return fail("the file is shorter than its header");
    if (std::memcmp(in, kMagic, sizeof kMagic) != 0) return fail("not a navigation mesh file");
    if (Get<std::uint32_t>(in, kOffVersion) != kVersion) return fail("the file is of another format version");
    if (Get<std::uint64_t>(in, kOffSettings) != SettingsHash(settings)) return fail("the file was built with other settings");
    if (Get<std::uint64_t>(in, kOffSource) != sourceHash) return fail("the file was built from another version of the map");
    const std::size_t tileSize = Get<std::uint32_t>(in, kOffTileSize);
    // An exact match, so both a truncated file and one with extra bytes at the end are refused.
    if (size != kHeaderSize + tileSize) return fail("the file's length does not match its header");
    const std::uint8_t* tile = in + kHeaderSize;
    if (HashBytes(tile, tileSize) != Get<std::uint64_t>(in, kOffChecksum)) return fail("the file's checksum does not match");
    // A matching checksum shows only that the tile agrees with its header, not that its counts and
    // indices are valid.
    if (std::string bad = CheckTile(tile, tileSize); !bad.empty()) return fail(bad);

    // Detour needs memory that outlives the caller's bytes. Using its own allocator gives
    // MakeMeshData the same kind of block the builder gets from dtCreateNavMeshData.
    auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(tileSize), DT_ALLOC_PERM));
    if (!copy) return fail("out of memory for the mesh");
    std::memcpy(copy, tile, tileSize);
    std::string why;
    std::unique_ptr<nav_detail::MeshData> data = nav_detail::MakeMeshData(copy, static_cast<int>(tileSize), settings, why);
    if (!data) return fail(why);
    const double builtMs = Get<double>(in, kOffBuildMs);
    // The checksum covers only the tile, so this header field is checked by itself; NaN or
    // infinity becomes 0.
    data->buildMs = std::isfinite(builtMs) ? builtMs : 0;
    result.mesh = std::shared_ptr<NavMesh>(new NavMesh(std::move(data)));
    result.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return result;
}

// Writes to a temporary file in the target's own folder and renames it at the end, so a failed
// write leaves an existing file as it was. The error pointer may be null.
bool NavMeshFile::Save(const std::string& path, const NavMesh& mesh, std::uint64_t sourceHash, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const std::vector<std::uint8_t> bytes = Serialize(mesh, sourceHash);
    if (bytes.empty()) return fail("the mesh has no data to save");
    const std::filesystem::path target(path);
    std::error_code ec;
    // A bare file name has no parent, and asking for an empty path to be created would fail.
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return fail("cannot make the folder " + target.parent_path().string() + ": " + ec.message());
    }
    // mkstemp replaces the X's in place, so from here on temp holds the real name used for cleanup
    // and the rename.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return fail(Errno("cannot create a file next to", path));
    std::size_t written = 0;
    // write may take only part of the data, so the loop goes on from where it stopped. An
    // interrupted call is retried, and a result of 0 counts as failure so the loop cannot spin
    // forever.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The message is built before close and unlink, either of which may overwrite errno.
            std::string why = Errno("cannot write", temp);
            ::close(fd);
            ::unlink(temp.c_str());
            return fail(why);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string why = Errno("cannot finish", temp);
        ::unlink(temp.c_str());
        return fail(why);
    }
    // Within one file system the rename replaces the old file in a single step, so a reader
    // opening the path gets the old mesh or the new one, not a mixture.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::string why = Errno("cannot rename over", path);
        ::unlink(temp.c_str());
        return fail(why);
    }
    return true;
}

// Reports a missing file through its own flag, so a caller can tell it from one that is damaged or
// out of date; both also set error.
NavMeshLoadResult NavMeshFile::Load(const std::string& path, std::uint64_t sourceHash, const NavMeshBuildSettings& settings) {
    NavMeshLoadResult result;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        result.missing = true;
        result.error = "no file " + path;
        return result;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        result.error = "cannot read " + path + ": " + ec.message();
        return result;
    }
    // Checked before the buffer is allocated, so an oversized file does not claim that much
    // memory.
    if (size > kMaxFileSize) {
        result.error = path + " is too large to be a navigation mesh";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Asks for exactly the size measured above, so a file that has become shorter since then fails
    // here.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        result.error = "cannot read " + path;
        return result;
    }
    result = Deserialize(bytes.data(), bytes.size(), sourceHash, settings);
    // Deserialize knows nothing of files, so the path is put in front of its message here.
    if (!result) result.error = path + ": " + result.error;
    return result;
}

}  // namespace engine
