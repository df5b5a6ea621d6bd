/*
 * Turns a UI draw list into indexed triangle draws with a single shader program. Init builds the
 * program, the vertex layout and a one-texel white texture, and must succeed before Draw can use
 * them. Draw sets its GL state, uploads the whole list once, then walks the commands, binding a
 * texture and drawing a range of indices for each.
 */
#include "engine/render/GLUIPass.h"
#include "engine/render/GLProgram.h"

#include <epoxy/gl.h>

#include <cstddef>

namespace engine {
namespace {

// Maps pixels to clip space without flipping y: with uScreen at 800 x 600, (0, 0) becomes (-1, -1)
// and (400, 300) becomes (0, 0).
const char* kUIVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kUIFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv) * vColor; }
)";

}  // namespace

GLUIPass::~GLUIPass() {
    // Names stay 0 until Init creates them, so a pass whose Init failed is destroyed without
    // deleting anything.
    if (program_) glDeleteProgram(program_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (white_) glDeleteTextures(1, &white_);
}

bool GLUIPass::Init(std::string& error) {
    std::string log;
    program_ = gl_detail::LinkProgram(kUIVertex, kUIFragment, log);
    if (!program_) {
        error = "UI shaders did not build: " + log;
        return false;
    }
    uScreen_ = glGetUniformLocation(program_, "uScreen");
    uTex_ = glGetUniformLocation(program_, "uTex");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(offsetof(UIVertex, color)));
    // The vertex array remembers this binding, so it is made while vao_ is bound. Draw relies on
    // it to upload and read indices without binding ibo_ again.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBindVertexArray(0);
    // Multiplying by white leaves the vertex colour as it is, so untextured commands use the same
    // shader.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would count as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

void GLUIPass::Draw(const UIDrawList& list, int width, int height, const std::function<uint32_t(const Texture&)>& textureFor) {
    // A zero size would also make the vertex shader divide by zero.
    if (list.empty() || width <= 0 || height <= 0) return;
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Colour blends over the scene; alpha accumulates so the picture's alpha stays meaningful.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform2f(uScreen_, static_cast<float>(width), static_cast<float>(height));
    glUniform1i(uTex_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(UIVertex)), list.vertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices.size() * sizeof(uint32_t)), list.indices.data(),
                 GL_STREAM_DRAW);
    for (const UIDrawCommand& c : list.commands) {
        if (c.indexCount == 0) continue;
        GLuint tex = c.texture ? textureFor(*c.texture) : 0;
        glBindTexture(GL_TEXTURE_2D, tex ? tex : white_);
        // firstIndex counts indices, but GL takes a byte offset into the element buffer: 6 becomes
        // 24.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(c.firstIndex) * sizeof(uint32_t)));
    }
    glBindVertexArray(0);
    // Depth test, culling and scissor stay off and the viewport stays changed, so later drawing
    // must set what it needs.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

}  // namespace engine
