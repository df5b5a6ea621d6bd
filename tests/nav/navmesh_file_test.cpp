// Saving meshes and loading them back: the same mesh comes back, and no short, damaged or
// mismatched file is ever taken for a mesh.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Hash.h"
#include "engine/nav/NavMeshFile.h"
#include "tests/nav/NavScenes.h"
#include "tests/store/TempDir.h"

using namespace engine;
using namespace navtest;

namespace {

constexpr std::uint64_t kSource = 0x1234abcdULL;

std::shared_ptr<NavMesh> SerpentineMesh() {
    NavMeshBuildResult r = NavMeshBuilder::Build(Serpentine(4));
    EXPECT_TRUE(r) << r.error;
    return r.mesh;
}

// Recomputes the header's checksum over the tile, as a file damaged by a writer (not by the
// disk) would have it.
void Reseal(std::vector<std::uint8_t>& bytes) {
    const std::uint64_t sum = HashBytes(bytes.data() + NavMeshFile::kHeaderSize, bytes.size() - NavMeshFile::kHeaderSize);
    std::memcpy(bytes.data() + 32, &sum, sizeof sum);
}

}  // namespace

TEST(NavMeshFile, RoundTripGivesTheSameMeshAndTheSameBytes) {
    auto mesh = SerpentineMesh();
    ASSERT_TRUE(mesh);
    const std::vector<std::uint8_t> bytes = NavMeshFile::Serialize(*mesh, kSource);
    ASSERT_GT(bytes.size(), NavMeshFile::kHeaderSize);

    NavMeshLoadResult loaded = NavMeshFile::Deserialize(bytes.data(), bytes.size(), kSource, mesh->settings());
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_EQ(loaded.mesh->polygonCount(), mesh->polygonCount());
    EXPECT_EQ(loaded.mesh->vertexCount(), mesh->vertexCount());
    EXPECT_EQ(loaded.mesh->boundsMin(), mesh->boundsMin());
    EXPECT_EQ(loaded.mesh->boundsMax(), mesh->boundsMax());
    EXPECT_EQ(loaded.mesh->queryExtents(), mesh->queryExtents());
    EXPECT_DOUBLE_EQ(loaded.mesh->buildMilliseconds(), mesh->buildMilliseconds());

    // The serpentine's path winds through every gap: the loaded mesh must give the same corners.
    const Vector3 from{-12, 0, 0}, to{12, 0, 0};
    NavMeshPath a, b;
    ASSERT_TRUE(mesh->FindPath(from, to, a));
    ASSERT_TRUE(loaded.mesh->FindPath(from, to, b));
    EXPECT_EQ(b.status, NavMeshPathStatus::Complete);
    ASSERT_EQ(a.corners.size(), b.corners.size());
    for (size_t i = 0; i < a.corners.size(); ++i) EXPECT_EQ(a.corners[i], b.corners[i]) << i;
    EXPECT_TRUE(loaded.mesh->IsOnNavMesh({0, 0, 9}));

    // Detour's links are filled in at load; the file never depends on them.
    EXPECT_EQ(NavMeshFile::Serialize(*loaded.mesh, kSource), bytes);
}

TEST(NavMeshFile, SettingsHashCoversEverySetting) {
    const NavMeshBuildSettings base;
    float NavMeshBuildSettings::*fields[] = {
        &NavMeshBuildSettings::agentRadius,    &NavMeshBuildSettings::agentHeight,       &NavMeshBuildSettings::agentMaxClimb,
        &NavMeshBuildSettings::agentMaxSlope,  &NavMeshBuildSettings::cellSize,          &NavMeshBuildSettings::cellHeight,
        &NavMeshBuildSettings::minRegionArea,  &NavMeshBuildSettings::mergeRegionArea,   &NavMeshBuildSettings::maxEdgeLength,
        &NavMeshBuildSettings::maxSimplificationError, &NavMeshBuildSettings::detailSampleDistance,
        &NavMeshBuildSettings::detailSampleMaxError};
    EXPECT_EQ(NavMeshFile::SettingsHash(base), NavMeshFile::SettingsHash(NavMeshBuildSettings{}));
    for (size_t i = 0; i < std::size(fields); ++i) {
        NavMeshBuildSettings changed = base;
        changed.*fields[i] += 0.05f;
        EXPECT_NE(NavMeshFile::SettingsHash(changed), NavMeshFile::SettingsHash(base)) << "setting " << i;
    }
}

TEST(NavMeshFile, RefusesWhatIsNotThisMesh) {
    auto mesh = SerpentineMesh();
    ASSERT_TRUE(mesh);
    const std::vector<std::uint8_t> good = NavMeshFile::Serialize(*mesh, kSource);
    NavMeshBuildSettings otherSettings = mesh->settings();
    otherSettings.agentRadius = 0.6f;

    struct Case {
        const char* name;
        void (*damage)(std::vector<std::uint8_t>&);
        std::uint64_t source = kSource;
        bool otherSettings = false;
    };
    const Case cases[] = {
        {"Empty", [](std::vector<std::uint8_t>& b) { b.clear(); }},
        {"HeaderOnly", [](std::vector<std::uint8_t>& b) { b.resize(NavMeshFile::kHeaderSize); }},
        {"ShortByOne", [](std::vector<std::uint8_t>& b) { b.pop_back(); }},
        {"LongerByOne", [](std::vector<std::uint8_t>& b) { b.push_back(0); }},
        {"BadMagic", [](std::vector<std::uint8_t>& b) { b[0] = 'X'; }},
        {"OtherVersion", [](std::vector<std::uint8_t>& b) { b[8] ^= 0x40; }},
        {"FlippedTileByte", [](std::vector<std::uint8_t>& b) { b[b.size() / 2] ^= 0x01; }},
        {"OtherMap", [](std::vector<std::uint8_t>&) {}, kSource + 1},
        {"OtherSettings", [](std::vector<std::uint8_t>&) {}, kSource, true},
        // Damage behind a correct checksum: the counts Detour would read blindly.
        {"PolygonCountTooLarge", [](std::vector<std::uint8_t>& b) {
             b[NavMeshFile::kHeaderSize + 24] += 5;  // dtMeshHeader::polyCount
             Reseal(b);
         }},
        {"VertexCountTooLarge", [](std::vector<std::uint8_t>& b) {
             b[NavMeshFile::kHeaderSize + 28] += 5;  // dtMeshHeader::vertCount
             Reseal(b);
         }},
        {"NotDetourData", [](std::vector<std::uint8_t>& b) {
             b[NavMeshFile::kHeaderSize] ^= 0xff;  // dtMeshHeader::magic
             Reseal(b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        NavMeshLoadResult r = NavMeshFile::Deserialize(bytes.data(), bytes.size(), c.source,
                                                       c.otherSettings ? otherSettings : mesh->settings());
        EXPECT_FALSE(r);
        EXPECT_FALSE(r.error.empty());
        EXPECT_FALSE(r.missing);
    }
}

// Any one byte of the tile set to 0xff behind a good checksum is refused or gives a mesh whose
// queries stay in bounds (a coordinate or a flag may legitimately change).
TEST(NavMeshFile, NoSingleByteDamageCrashesALoad) {
    auto mesh = SerpentineMesh();
    ASSERT_TRUE(mesh);
    const std::vector<std::uint8_t> good = NavMeshFile::Serialize(*mesh, kSource);
    int refused = 0, loaded = 0;
    for (size_t at = NavMeshFile::kHeaderSize; at < good.size(); at += (at < NavMeshFile::kHeaderSize + 128 ? 1 : 5)) {
        std::vector<std::uint8_t> bytes = good;
        if (bytes[at] == 0xff) continue;
        bytes[at] = 0xff;
        Reseal(bytes);
        NavMeshLoadResult r = NavMeshFile::Deserialize(bytes.data(), bytes.size(), kSource, mesh->settings());
        if (!r) {
            ++refused;
            continue;
        }
        ++loaded;
        NavMeshPath path;
        NavMeshHit hit;
        r.mesh->FindPath({-12, 0, 0}, {12, 0, 0}, path);
        r.mesh->Raycast({-12, 0, -8}, {12, 0, 8}, hit);
        r.mesh->SamplePosition({0, 0, 0}, 5, hit);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

TEST(NavMeshFile, SavesAtomicallyAndLoadsBack) {
    store_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    auto mesh = SerpentineMesh();
    ASSERT_TRUE(mesh);
    const std::string path = dir / "cache/level.navmesh";

    NavMeshLoadResult none = NavMeshFile::Load(path, kSource, mesh->settings());
    EXPECT_FALSE(none);
    EXPECT_TRUE(none.missing);

    std::string error;
    ASSERT_TRUE(NavMeshFile::Save(path, *mesh, kSource, &error)) << error;
    ASSERT_TRUE(NavMeshFile::Save(path, *mesh, kSource, &error)) << error;  // over an existing file
    NavMeshLoadResult back = NavMeshFile::Load(path, kSource, mesh->settings());
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(back.mesh->polygonCount(), mesh->polygonCount());
    // Only the file itself: no temporary left beside it.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "cache")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"level.navmesh"});

    // A truncated file is refused with its path in the reason.
    const std::string bytes = store_test::ReadBytes(path);
    store_test::WriteBytes(path, bytes.substr(0, bytes.size() / 2));
    NavMeshLoadResult half = NavMeshFile::Load(path, kSource, mesh->settings());
    EXPECT_FALSE(half);
    EXPECT_FALSE(half.missing);
    EXPECT_NE(half.error.find(path), std::string::npos) << half.error;

    // A folder where the file should go: saving fails and says so, nothing is left behind.
    const std::string blocked = dir / "blocked";
    std::filesystem::create_directories(blocked + "/level.navmesh");
    EXPECT_FALSE(NavMeshFile::Save(blocked + "/level.navmesh", *mesh, kSource, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(blocked), std::filesystem::directory_iterator()), 1);
}
