#pragma once
// Masks listed words in player-typed text: whole words only, case-insensitive (Latin and
// Cyrillic, with ё matching е), every letter of a matched word replaced by '*'.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace engine { class Context; }

namespace game {

class ProfanityFilter {
public:
    static constexpr char32_t kMask = U'*';

    // A word of letters and digits; anything else in it (spaces, punctuation) is ignored.
    void AddWord(std::string_view utf8Word);
    // One word a line, UTF-8; blank lines and lines starting with '#' are skipped. False (with
    // `error` set) when the file cannot be read.
    bool LoadWordList(const std::string& path, std::string& error);
    size_t size() const { return words_.size(); }

    std::string Mask(std::string_view utf8Text) const;

    static std::u32string Fold(std::u32string_view word);
    static bool IsWordChar(char32_t c);

private:
    std::unordered_set<std::u32string> words_;
};

// Every *.txt in `dir` (data/words). Unreadable files are listed in `errors`.
std::shared_ptr<ProfanityFilter> LoadProfanityFilter(const std::string& dir, std::vector<std::string>& errors);

// The running game's filter (null until set).
void SetProfanityFilter(engine::Context& ctx, std::shared_ptr<const ProfanityFilter> filter);
const ProfanityFilter* GetProfanityFilter(engine::Context& ctx);

}  // namespace game
