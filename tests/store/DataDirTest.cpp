#include "engine/platform/DataDir.h"
#include "tests/store/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// Sets XDG_DATA_HOME and HOME for one test and puts back what was there.
class EnvFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(kNames); ++i) Put(kNames[i], saved_[i]);
    }
    static void Put(const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }

    static constexpr const char* kNames[] = {"XDG_DATA_HOME", "HOME"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(EnvFixture, ResolutionOrder) {
    const std::string cwdFallback = (std::filesystem::current_path() / "tumbletown-data").string();
    struct Case {
        const char* what;
        std::string overrideDir;
        std::optional<std::string> xdg, home;
        std::string expected;
    };
    const Case cases[] = {
        {"override wins", "/srv/tt", "/x", "/h", "/srv/tt"},
        {"relative override kept as given", "data", "/x", "/h", "data"},
        {"absolute XDG", "", "/x/share", "/h", "/x/share/tumbletown"},
        {"relative XDG is ignored", "", "x/share", "/h", "/h/.local/share/tumbletown"},
        {"empty XDG is ignored", "", "", "/h", "/h/.local/share/tumbletown"},
        {"no XDG", "", std::nullopt, "/home/p", "/home/p/.local/share/tumbletown"},
        {"nothing set", "", std::nullopt, std::nullopt, cwdFallback},
        {"empty HOME", "", std::nullopt, "", cwdFallback},
    };
    for (const Case& c : cases) {
        Put("XDG_DATA_HOME", c.xdg);
        Put("HOME", c.home);
        EXPECT_EQ(engine::ResolveDataDir(c.overrideDir), c.expected) << c.what;
    }
}

TEST(DataDir, EnsureDirectoryCreatesParentsAndRefusesFiles) {
    store_test::TempDir dir;
    std::string error;
    EXPECT_TRUE(engine::EnsureDirectory(dir / "a/b/c", error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(engine::EnsureDirectory(dir / "a/b/c", error)) << "already there is fine";

    store_test::WriteBytes(dir / "file", "x");
    error.clear();
    EXPECT_FALSE(engine::EnsureDirectory(dir / "file", error));
    EXPECT_NE(error, "");
    error.clear();
    EXPECT_FALSE(engine::EnsureDirectory(dir / "file/sub", error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(engine::EnsureDirectory("", error));
}

}  // namespace
