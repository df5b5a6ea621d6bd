#pragma once
// Draws a UIDrawList with OpenGL 3.3: one textured, alpha-blended pass over the current
// framebuffer, no depth. Used by the GL backend after the cameras; needs its GL context current
// while it lives.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/render/UIDrawList.h"

namespace engine {

class GLUIPass {
public:
    GLUIPass() = default;
    ~GLUIPass();
    GLUIPass(const GLUIPass&) = delete;
    GLUIPass& operator=(const GLUIPass&) = delete;

    bool Init(std::string& error);
    // textureFor gives the GL name of a texture (0 when it cannot be had: drawn as plain colour).
    void Draw(const UIDrawList& list, int width, int height, const std::function<uint32_t(const Texture&)>& textureFor);

private:
    uint32_t program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, white_ = 0;
    int uScreen_ = -1, uTex_ = -1;
};

}  // namespace engine
