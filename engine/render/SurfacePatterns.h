#pragma once
// Surface patterns made in code at load: asphalt, grass, sand, wood planks, floor tiles, brushed
// metal, rippled water and a few more. Each is a grey-scale picture around white that tiles
// seamlessly, so a material's colour tints it and every map keeps its own palette. Mipmapped,
// so far floors fade to their mean instead of shimmering.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace engine {

class Texture;

enum class SurfacePattern {
    Asphalt, Grass, Sand, Wood, Tiles, Metal, Water, Concrete, Stone, Dirt, Brick, Roof, Fabric,
};

// The pattern's name in map data ("asphalt", "tiles", ...); nothing for an unknown name.
std::optional<SurfacePattern> SurfacePatternFromName(std::string_view name);
std::string_view SurfacePatternName(SurfacePattern p);

// Metres one repeat of the pattern covers on a full-size surface (a plank's width, a tile's...).
float SurfacePatternTile(SurfacePattern p);

// A fresh square picture of `size` pixels (a power of two from 16 to 512; others are rounded).
// The same pattern and seed give the same pixels.
std::shared_ptr<Texture> MakeSurfaceTexture(SurfacePattern p, int size = 128, uint32_t seed = 1);

}  // namespace engine
