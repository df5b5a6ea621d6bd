// Finding data/ from the executable's folder, with the source tree as the fallback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "game/core/DataRoot.h"

namespace {

namespace fs = std::filesystem;

// Checks the folder search that starts at an executable's directory and climbs until it meets a
// data folder holding a catalog, then turns to the fallback paths. Each test builds its own small
// tree under a fresh temporary folder, which is deleted afterwards.
class DataRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tt-dataroot-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters in place, so it needs the string's
        // own writable buffer.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

TEST_F(DataRootTest, WalksUpFromTheExecutableFolder) {
    fs::create_directories(root / "data" / "catalog");
    fs::create_directories(root / "build" / "apps" / "tumbletown");
    std::vector<std::string> tried;
    EXPECT_EQ(game::FindDataRoot((root / "build" / "apps" / "tumbletown").string(), {"/nonexistent"}, &tried),
              (fs::canonical(root) / "data").string());
    // Had the search gone past the root or on to the fallback, the count would be above four.
    EXPECT_EQ(tried.size(), 4u);  // tumbletown, apps, build, root
}

TEST_F(DataRootTest, FallsBackAndReportsWhereItLooked) {
    fs::create_directories(root / "exe");
    fs::create_directories(root / "src" / "data" / "catalog");
    fs::create_directories(root / "exe" / "data");  // no catalog inside: not a data folder
    const std::string fallback = (root / "src" / "data").string();
    EXPECT_EQ(game::FindDataRoot((root / "exe").string(), {"", fallback}), fallback);

    // The second search has no catalog to find, so it returns an empty string and lists the
    // fallback last.
    std::vector<std::string> tried;
    EXPECT_EQ(game::FindDataRoot((root / "exe").string(), {(root / "nowhere").string()}, &tried), "");
    ASSERT_FALSE(tried.empty());
    EXPECT_EQ(tried.back(), (root / "nowhere").string());
}

}  // namespace
