/*
 * Gives pixel access to an RGBA8 picture and moves it to and from encoded images. Both loaders
 * have stb_image decode to four channels and pass the buffer to Take, which fills the picture or
 * reports the reason.
 */
#include "engine/render/Image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>

namespace engine {

// Negative sizes become 0, which leaves an empty picture.
Image::Image(int w, int h, Color32 fill) : width(std::max(0, w)), height(std::max(0, h)) {
    pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = fill.r;
        pixels[i + 1] = fill.g;
        pixels[i + 2] = fill.b;
        pixels[i + 3] = fill.a;
    }
}

Color32 Image::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    // In a picture 10 wide, (3, 2) starts at byte (2 * 10 + 3) * 4 = 92. Widening to size_t first
    // keeps the product out of int range limits.
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

// With r = 1 at a corner of a 5 x 5 picture, 4 pixels are averaged instead of 9. A square wholly
// outside, or a negative r, visits none and gives the clear colour instead of dividing by zero.
Color Image::Average(int x, int y, int r) const {
    double sum[4] = {0, 0, 0, 0};
    int n = 0;
    for (int yy = std::max(0, y - r); yy <= std::min(height - 1, y + r); ++yy)
        for (int xx = std::max(0, x - r); xx <= std::min(width - 1, x + r); ++xx) {
            Color32 c = At(xx, yy);
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
            sum[3] += c.a;
            ++n;
        }
    if (n == 0) return Color::clear();
    return {static_cast<float>(sum[0] / n / 255), static_cast<float>(sum[1] / n / 255),
            static_cast<float>(sum[2] / n / 255), static_cast<float>(sum[3] / n / 255)};
}

bool Image::WritePng(const std::string& path, std::string* error) const {
    if (empty()) {
        if (error) *error = "empty picture";
        return false;
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

namespace {
// Owns data from here on: it is copied into out, then released with stb's own function. On null,
// out keeps its old contents.
bool Take(unsigned char* data, int w, int h, Image& out, std::string* error, const std::string& what) {
    if (!data) {
        if (error) *error = what + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable");
        return false;
    }
    out.width = w;
    out.height = h;
    out.pixels.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}
}  // namespace

bool Image::Load(const std::string& path, Image& out, std::string* error) {
    int w = 0, h = 0, channels = 0;
    // The final 4 forces RGBA; channels receives the file's own count, which is not needed.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    return Take(data, w, h, out, error, path);
}

bool Image::LoadFromMemory(const uint8_t* data, size_t size, Image& out, std::string* error) {
    // stb_image takes the length as an int, so a larger size would not survive the cast below.
    if (size > static_cast<size_t>(INT_MAX)) {
        if (error) *error = "image data too large";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    return Take(pixels, w, h, out, error, "image data");
}

}  // namespace engine
