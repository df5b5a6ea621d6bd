#pragma once
// An RGBA8 picture in memory, rows from the top. Screenshots, texture data, readbacks.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Color.h"

namespace engine {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, top row first

    Image() = default;
    Image(int w, int h, Color32 fill = {0, 0, 0, 255});
    bool empty() const { return width <= 0 || height <= 0; }
    // (x, y) from the top-left; out of range gives transparent black.
    Color32 At(int x, int y) const;
    void Set(int x, int y, Color32 c);
    // Mean colour of the square of half-size r around (x, y), clipped to the picture.
    Color Average(int x, int y, int r) const;

    // PNG through stb_image_write. False with the reason in *error.
    bool WritePng(const std::string& path, std::string* error = nullptr) const;
    // PNG or JPEG (anything stb_image reads). False with the reason in *error.
    static bool Load(const std::string& path, Image& out, std::string* error = nullptr);
    static bool LoadFromMemory(const uint8_t* data, size_t size, Image& out, std::string* error = nullptr);
};

}  // namespace engine
