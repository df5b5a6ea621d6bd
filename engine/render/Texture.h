#pragma once
// Textures: pictures the GPU samples (from files or made in code) and render textures that
// cameras draw into (shop previews, minimaps). Shared like meshes.
#include <memory>
#include <string>

#include "engine/core/Color.h"
#include "engine/render/Image.h"

namespace engine {

enum class TextureFilter { Nearest, Linear };
enum class TextureWrap { Repeat, Clamp };

class Texture : public std::enable_shared_from_this<Texture> {
public:
    Texture() = default;
    explicit Texture(Image image) : image_(std::move(image)) {}
    virtual ~Texture() = default;

    virtual int width() const { return image_.width; }
    virtual int height() const { return image_.height; }
    virtual bool isRenderTarget() const { return false; }
    const Image& image() const { return image_; }
    void SetImage(Image image) { image_ = std::move(image); ++version_; }
    uint32_t version() const { return version_; }

    TextureFilter filter = TextureFilter::Linear;
    TextureWrap wrap = TextureWrap::Repeat;
    bool mipmaps = true;
    std::string name;

    // PNG or JPEG; null with the reason in *error.
    static std::shared_ptr<Texture> Load(const std::string& path, std::string* error = nullptr);
    // Patterns for grounds, crates and stripes without any files.
    static std::shared_ptr<Texture> Solid(Color c);
    static std::shared_ptr<Texture> Checker(int size, int cells, Color a, Color b);
    static std::shared_ptr<Texture> Stripes(int size, int stripes, Color a, Color b);
    // Soft value noise between a and b (grass, sand, rock).
    static std::shared_ptr<Texture> Noise(int size, Color a, Color b, uint32_t seed = 1);

private:
    Image image_;
    uint32_t version_ = 1;
};

// A colour + depth target a camera renders into; materials can then show it.
class RenderTexture final : public Texture {
public:
    RenderTexture(int width, int height) : width_(width < 1 ? 1 : width), height_(height < 1 ? 1 : height) {
        mipmaps = false;
        wrap = TextureWrap::Clamp;
    }
    int width() const override { return width_; }
    int height() const override { return height_; }
    bool isRenderTarget() const override { return true; }

private:
    int width_, height_;
};

}  // namespace engine
