/*
 * Finds whole words in UTF-8 text and masks those held in a set. Listed words and player text go
 * through the same steps: Decode yields code points, IsWordChar decides what belongs to a word,
 * and FoldChar brings letters to one form. AddWord stores the folded result and Mask looks up each
 * folded run, so both must keep using the same folding or matches are lost. The active filter is
 * held per Context as a pointer to const, so it is filled before SetProfanityFilter takes it.
 */
#include "game/services/ProfanityFilter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/core/Context.h"

namespace game {

namespace {

struct ProfanityStatics {
    std::shared_ptr<const ProfanityFilter> filter;
};

// One code point from `s` at `i`; `len` gets its byte length. Malformed bytes come back as
// U+FFFD of length 1, so they pass through untouched and never join a word.
char32_t Decode(std::string_view s, size_t i, size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    len = 1;
    if (b0 < 0x80) return b0;
    // `need` counts the continuation bytes; the lead byte's top bits give it and its low bits
    // start the code point. For 0xD0 0x81, need is 1 and cp goes from 0x10 to 0x401.
    size_t need = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) { need = 1; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { need = 2; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { need = 3; cp = b0 & 0x07; }
    else return U'\uFFFD';
    // The last byte needed sits at i + need, so a sequence cut off by the end of the text counts
    // as malformed.
    if (i + need >= s.size()) return U'\uFFFD';
    for (size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return U'\uFFFD';
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogates are not letters either.
    if ((need == 1 && cp < 0x80) || (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return U'\uFFFD';
    // Only a fully checked sequence advances by more than one byte; each failure above leaves
    // `len` at 1, so callers resume at the very next byte.
    len = need + 1;
    return cp;
}

std::u32string DecodeAll(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        out.push_back(Decode(s, i, len));
        i += len;
    }
    return out;
}

char32_t FoldChar(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;        // Latin-1 capitals
    if (c >= 0x0410 && c <= 0x042F) c += 0x20;                       // А..Я
    else if (c >= 0x0400 && c <= 0x040F) c += 0x50;                  // Ѐ..Џ (Ё among them)
    // Runs after the capitals are lowered, so Ё goes from U+0401 to U+0451 to U+0435 and lands on
    // the same letter as е.
    if (c == 0x0451) c = 0x0435;                                     // ё is written as е
    return c;
}

}  // namespace

bool ProfanityFilter::IsWordChar(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;     // Latin letters with marks
    return c >= 0x0400 && c <= 0x052F;                               // Cyrillic
}

std::u32string ProfanityFilter::Fold(std::u32string_view word) {
    std::u32string out(word);
    for (char32_t& c : out) c = FoldChar(c);
    return out;
}

void ProfanityFilter::AddWord(std::string_view utf8Word) {
    std::u32string w;
    // Other characters are dropped rather than ending the word, so "ab cd" is stored as "abcd"; a
    // text with no word characters adds nothing.
    for (char32_t c : DecodeAll(utf8Word))
        if (IsWordChar(c)) w.push_back(FoldChar(c));
    if (!w.empty()) words_.insert(std::move(w));
}

bool ProfanityFilter::LoadWordList(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        AddWord(line);
    }
    return true;
}

std::string ProfanityFilter::Mask(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t len = 1;
        char32_t c = Decode(text, i, len);
        if (!IsWordChar(c)) {
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        // A whole word: its bytes and its folded letters.
        const size_t begin = i;
        std::u32string folded;
        while (i < text.size()) {
            c = Decode(text, i, len);
            if (!IsWordChar(c)) break;
            folded.push_back(FoldChar(c));
            i += len;
        }
        // One '*' per code point, not per byte: a matched Cyrillic word of 4 letters shrinks from
        // 8 bytes to 4.
        if (words_.count(folded)) out.append(folded.size(), static_cast<char>(kMask));
        else out.append(text.substr(begin, i - begin));
    }
    return out;
}

// Returns a filter even on failure, empty or partly filled; the caller learns of trouble from
// `errors`.
std::shared_ptr<ProfanityFilter> LoadProfanityFilter(const std::string& dir, std::vector<std::string>& errors) {
    namespace fs = std::filesystem;
    auto filter = std::make_shared<ProfanityFilter>();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        errors.push_back("word list folder " + dir + " is missing");
        return filter;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".txt") files.push_back(e.path());
    // Directory order is unspecified; sorting keeps the order of loading and of error messages
    // steady.
    std::sort(files.begin(), files.end());
    if (files.empty()) errors.push_back("word list folder " + dir + " holds no .txt file");
    for (const auto& f : files) {
        std::string error;
        if (!filter->LoadWordList(f.string(), error)) errors.push_back(error);
    }
    return filter;
}

void SetProfanityFilter(engine::Context& ctx, std::shared_ptr<const ProfanityFilter> filter) {
    ctx.Static<ProfanityStatics>().filter = std::move(filter);
}

const ProfanityFilter* GetProfanityFilter(engine::Context& ctx) {
    // The lookup may find no state at all, which reads the same as a filter that was not set.
    auto* s = ctx.FindStatic<ProfanityStatics>();
    return s ? s->filter.get() : nullptr;
}

}  // namespace game
