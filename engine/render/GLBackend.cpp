// The OpenGL 3.3 core backend. Everything is drawn into our own framebuffer (so offscreen
// contexts and windows take the same path and a screenshot is always one read away); a window
// gets the picture blitted to its default framebuffer at the end of the frame.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/render/Camera.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLUIPass.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/Shaders.h"

namespace engine {
namespace {

// A program with its uniform locations looked up once. Names are string literals, so their
// addresses are stable keys and a lookup allocates nothing.
struct Program {
    GLuint id = 0;
    std::unordered_map<const char*, GLint> loc;
    // A location of -1, for a uniform the linker dropped, is cached too; GL ignores writes to it.
    // The key is the pointer and not the text, so a name built in a temporary buffer must not be
    // passed. The same text at two addresses only costs a second entry.
    GLint U(const char* name) {
        auto it = loc.find(name);
        if (it != loc.end()) return it->second;
        GLint l = glGetUniformLocation(id, name);
        loc.emplace(name, l);
        return l;
    }
};

// Colour is a texture, so the picture can be sampled by materials and read back; depth is only
// tested against, so a renderbuffer will do. There is no destructor: the struct holds plain GL
// names, a copy shares them, and the owner must call Release() while the context is current.
struct Framebuffer {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    void Release() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteTextures(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        *this = {};
    }
    // Drops the old attachments first, so it also serves as resize. The new framebuffer is left
    // bound, which Texture() relies on to clear a fresh render target, and its contents are
    // undefined until then.
    bool Make(int w, int h) {
        Release();
        width = w;
        height = h;
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        // Null data reserves storage without filling it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Only level 0 exists, and GL's default minifying filter expects mipmaps, so without this
        // the texture would be incomplete when sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
};

// Multisampled colour + depth renderbuffers; resolved into the screen framebuffer.
struct MsaaFramebuffer {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = 0;
    void Release() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteRenderbuffers(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        *this = {};
    }
    // Unlike Framebuffer::Make, a failure releases everything, which leaves fbo at 0. ScreenFbo()
    // and EndFrame() test just that, so drawing falls back to the plain screen framebuffer.
    bool Make(int w, int h, int s) {
        Release();
        width = w;
        height = h;
        samples = s;
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        // Colour and depth must use the same sample count, or the framebuffer is incomplete.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!ok) Release();
        return ok;
    }
};

// GPU copy of one mesh. The weak owner tells whether the mesh at this address is still the one
// uploaded, and version tells whether its data has changed since.
struct GpuMesh {
    std::weak_ptr<const Mesh> owner;
    GLuint vao = 0, vbo = 0, ibo = 0;
    uint32_t version = 0;
    GLsizei indexCount = 0;
};

// GPU copy of one texture. For an ordinary image, tex is owned here; for a render texture, tex is
// just another name for target.color and must not be deleted separately.
struct GpuTexture {
    std::weak_ptr<const Texture> owner;
    GLuint tex = 0;
    uint32_t version = 0;
    Framebuffer target;  // render textures only
};

// Describes Vertex to the vertex array and array buffer bound at the time; GL records both, so
// both must be bound before the call. Locations 0 to 3 are position, normal, uv and colour, and
// have to agree with the shaders.
void SetVertexLayout() {
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(3);
    // GL_TRUE normalises the colour bytes, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
}

// A mat4 attribute takes four vec4 slots, here locations 4 to 7. Column c starts at byte 16 * c,
// so the columns lie at 0, 16, 32 and 48 of each 64 byte matrix. The buffer stays bound to
// GL_ARRAY_BUFFER afterwards.
void SetInstanceLayout(GLuint instanceBuffer) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    for (int c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(4 + c);
        glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Matrix4x4), reinterpret_cast<void*>(sizeof(float) * 4 * c));
        // Divisor 1 moves on once per instance instead of once per vertex, so all vertices of an
        // instance share one model matrix.
        glVertexAttribDivisor(4 + c, 1);
    }
}

// Sends only r, g and b; where alpha matters the callers use glUniform4f themselves.
void Uniform(GLint l, Color c) { glUniform3f(l, c.r, c.g, c.b); }

class GLBackend final : public RenderBackend {
public:
    explicit GLBackend(const GLBackendOptions& o) : options_(o) {}
    // Needs the GL context to be current. It also runs after an Init() that stopped halfway: names
    // not yet created are 0, and GL ignores deleting those.
    ~GLBackend() override {
        for (auto& [k, m] : meshes_) FreeMesh(m);
        for (auto& [k, t] : textures_) FreeTexture(t);
        screen_.Release();
        msaa_.Release();
        glDeleteFramebuffers(1, &shadowFbo_);
        glDeleteTextures(1, &shadowTex_);
        glDeleteTextures(1, &white_);
        glDeleteBuffers(1, &instanceVbo_);
        glDeleteBuffers(1, &dynVbo_);
        glDeleteBuffers(1, &dynIbo_);
        glDeleteVertexArrays(1, &dynVao_);
        glDeleteVertexArrays(1, &skyVao_);
        for (Program* p : {&lit_, &depth_, &sky_, &dyn_}) glDeleteProgram(p->id);
    }

    // Builds everything that lives as long as the backend. On false, error holds the reason and
    // the object is only fit to be destroyed.
    bool Init(std::string& error) {
        std::string log;
        lit_.id = gl_detail::LinkProgram(shaders::kLitVertex, shaders::kLitFragment, log);
        depth_.id = gl_detail::LinkProgram(shaders::kDepthVertex, shaders::kDepthFragment, log);
        sky_.id = gl_detail::LinkProgram(shaders::kSkyVertex, shaders::kSkyFragment, log);
        dyn_.id = gl_detail::LinkProgram(shaders::kDynamicVertex, shaders::kDynamicFragment, log);
        if (!lit_.id || !depth_.id || !sky_.id || !dyn_.id) {
            error = "shaders did not build: " + log;
            return false;
        }
        if (!ui_.Init(error)) return false;
        glGenBuffers(1, &instanceVbo_);
        // The sky has no vertex data, but the core profile refuses to draw without a vertex array
        // bound, so it gets an empty one.
        glGenVertexArrays(1, &skyVao_);
        glGenVertexArrays(1, &dynVao_);
        glGenBuffers(1, &dynVbo_);
        glGenBuffers(1, &dynIbo_);
        glBindVertexArray(dynVao_);
        glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
        SetVertexLayout();
        // The index buffer binding is stored in the vertex array, so binding it while dynVao_ is
        // bound lets DrawDynamic() get it back with the vertex array alone.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynIbo_);
        glBindVertexArray(0);

        // Stands in when a material has no usable texture. Multiplying by white changes nothing,
        // so the shader needs no untextured variant. One pixel is a full mipmap chain, so the
        // default filter works.
        const uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

        shadowSize_ = kShadowMapSize;
        glGenTextures(1, &shadowTex_);
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Sampling returns the result of comparing a reference depth with the stored one, 1 where
        // the reference is less or equal. With linear filtering, the neighbouring results can be
        // blended, which softens the shadow edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
        // There is no colour attachment, so colour drawing and reading are turned off for this
        // framebuffer.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error = "shadow framebuffer incomplete";
            return false;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }

    std::string name() const override { return "gl"; }

    // Starts a frame at the given pixel size. Framebuffers are rebuilt only when that size changes
    // or none exists yet, so a steady window allocates nothing here.
    void BeginFrame(int w, int h) override {
        if (screen_.width != w || screen_.height != h || !screen_.fbo) {
            screen_.Make(w, h);
            // No multisampling where the driver refuses it: the picture is still right.
            msaa_.Release();
            GLint maxSamples = 0;
            glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
            // The request is capped by the driver: 8 wanted with 4 supported gives 4. A result of
            // 0 or 1 leaves msaa_ empty and drawing goes straight to screen_.
            int samples = std::min(options_.msaaSamples, static_cast<int>(maxSamples));
            if (samples > 1) msaa_.Make(w, h, samples);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, ScreenFbo());
        // glClear obeys the scissor box and the depth mask, so both are reset before the whole
        // screen is cleared.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Draws one camera: shadow map, clear or sky, opaque batches, transparent batches, then
    // dynamic geometry. It runs between BeginFrame() and EndFrame(), once for each view, and
    // batches are drawn in the order the packet lists them.
    void DrawView(const ViewPacket& v) override {
        // Comes first because it switches framebuffer, viewport and scissor state, all of which
        // are set again below for the view itself. The single shadow map is overwritten by the
        // next view that has shadows.
        if (v.shadows) DrawShadowMap(v);
        GLuint targetFbo = ScreenFbo();
        if (v.target) {
            // May create the render texture on first use, and that binds its framebuffer. Without
            // a target there is nothing to draw into, so the view is skipped.
            GpuTexture* t = Texture(*v.target);
            if (!t) return;
            targetFbo = t->target.fbo;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
        glViewport(v.x, v.y, v.width, v.height);
        glScissor(v.x, v.y, v.width, v.height);
        // Must be on before the clear: glClear ignores the viewport, so without the scissor a
        // camera covering half the screen would wipe the other half.
        glEnable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        switch (v.clear) {
            // Colour need not be cleared, since the sky covers the whole viewport.
            case CameraClearFlags::Skybox: glClear(GL_DEPTH_BUFFER_BIT); DrawSky(v); break;
            case CameraClearFlags::SolidColor:
                glClearColor(v.background.r, v.background.g, v.background.b, v.background.a);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
            case CameraClearFlags::Nothing: break;
        }
        // DrawSky() turns the depth test off, so it is enabled only after the switch.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // Our front faces run clockwise on screen (see Mesh.cpp).
        glFrontFace(GL_CW);
        // glUniform calls act on the program in use, so this has to precede SetFrameUniforms() and
        // the batches.
        glUseProgram(lit_.id);
        SetFrameUniforms(v);
        for (const DrawBatch& b : v.opaque) DrawBatchLit(b, v);
        glEnable(GL_BLEND);
        // Transparent surfaces are still hidden by opaque ones in front, but write no depth, so
        // they don't cut out what is drawn behind them later.
        glDepthMask(GL_FALSE);
        for (const DrawBatch& b : v.transparent) DrawBatchLit(b, v);
        DrawDynamic(v);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (v.target) {
            // Materials sample it with mipmaps off; nothing else to refresh.
        }
    }

    // Draws on top of the views already in the screen framebuffer. The callback lets the UI pass
    // share this cache of textures; it returns 0 for a texture without pixels.
    void DrawUI(const UIDrawList& list) override {
        glBindFramebuffer(GL_FRAMEBUFFER, ScreenFbo());
        ui_.Draw(list, screen_.width, screen_.height, [this](const engine::Texture& t) -> uint32_t {
            GpuTexture* g = Texture(t);
            return g ? g->tex : 0;
        });
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Resolve, then present, then clean up. The order matters: with multisampling, screen_ has no
    // picture of this frame until the first blit, so both the window and ReadScreen() depend on
    // it.
    void EndFrame() override {
        if (msaa_.fbo) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, screen_.fbo);
            // Blitting from a multisampled framebuffer averages the samples and needs equal
            // rectangle sizes; BeginFrame() makes both framebuffers from the same width and
            // height.
            glBlitFramebuffer(0, 0, msaa_.width, msaa_.height, 0, 0, screen_.width, screen_.height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        if (options_.presentToDefaultFramebuffer) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, screen_.width, screen_.height, 0, 0, screen_.width, screen_.height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        Sweep();
        // glGetError hands out one recorded flag at a time, so it is called until none is left.
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) ++errors_;
    }

    // Returns the errors counted since the last call and starts again from zero, including those
    // raised after the last EndFrame().
    int TakeErrorCount() override {
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) ++errors_;
        int n = errors_;
        errors_ = 0;
        return n;
    }
    // Counts cache entries, not bytes. Entries whose owner has gone still count until the next
    // Sweep(), and the backend's own buffers, programs and framebuffers are left out.
    size_t residentResources() const override { return meshes_.size() + textures_.size(); }

    bool ReadScreen(Image& out) override { return Read(screen_, out); }
    // Goes through the cache, so a render texture not drawn into yet is created here first.
    bool ReadTexture(const RenderTexture& rt, Image& out) override {
        GpuTexture* t = Texture(rt);
        return t && Read(t->target, out);
    }

private:
    // Where screen drawing goes: the multisampled framebuffer if there is one, else the plain one.
    // Reading always uses screen_, because glReadPixels can't read multisampled storage.
    GLuint ScreenFbo() const { return msaa_.fbo ? msaa_.fbo : screen_.fbo; }

    // Copies RGBA bytes to the CPU and waits for the GPU to finish, so it stalls the frame. It
    // returns false, leaving out untouched, when the framebuffer was never made.
    bool Read(const Framebuffer& fb, Image& out) {
        if (!fb.fbo) return false;
        glFinish();
        out = Image(fb.width, fb.height);
        std::vector<uint8_t> rows(out.pixels.size());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb.fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, fb.width, fb.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // GL's rows start at the bottom; pictures start at the top.
        const size_t stride = static_cast<size_t>(fb.width) * 4;
        // With three rows, picture row 0 takes GL row 2, row 1 takes row 1 and row 2 takes row 0.
        for (int y = 0; y < fb.height; ++y)
            std::memcpy(&out.pixels[y * stride], &rows[(fb.height - 1 - y) * stride], stride);
        return true;
    }

    // ---- resources, created on first use and freed once their owner is gone
    GpuMesh* MeshFor(const Mesh& mesh) {
        // A new key yields an entry with no owner, so it takes the same path as an address reused
        // by another mesh. References into an unordered_map survive later insertions, which is why
        // a pointer can be returned; it ends with Sweep().
        auto& g = meshes_[&mesh];
        auto owner = g.owner.lock();
        // The address alone proves nothing, as a new mesh may be allocated where a dead one was. A
        // changed owner frees the old buffers; a changed version only refills them.
        if (owner.get() != &mesh || g.version != mesh.version()) {
            if (owner.get() != &mesh) {
                FreeMesh(g);
                // The mesh must be held by a shared_ptr. Otherwise the weak pointer is empty, and
                // the mesh would be uploaded again at every use.
                g.owner = mesh.weak_from_this();
            }
            Upload(g, mesh);
        }
        return &g;
    }

    // Sets up the vertex array once and refills its buffers on later versions. The attribute
    // pointers stay valid, because glBufferData replaces a buffer's storage but keeps its name.
    void Upload(GpuMesh& g, const Mesh& mesh) {
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            SetVertexLayout();
            SetInstanceLayout(instanceVbo_);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        }
        glBindVertexArray(g.vao);
        // Needed even after the first-time setup, because SetInstanceLayout() leaves the instance
        // buffer bound and the vertices would land there. The array buffer binding, unlike the
        // index buffer's, is not part of the vertex array.
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices().size() * sizeof(Vertex)), mesh.vertices().data(),
                     GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices().size() * sizeof(uint32_t)),
                     mesh.indices().data(), GL_STATIC_DRAW);
        // Unbound so that a later index buffer binding elsewhere can't replace this mesh's own.
        glBindVertexArray(0);
        g.indexCount = static_cast<GLsizei>(mesh.indices().size());
        g.version = mesh.version();
    }

    // Resets the names to 0, so Upload() builds a new vertex array and a second call does nothing.
    static void FreeMesh(GpuMesh& g) {
        if (g.vao) glDeleteVertexArrays(1, &g.vao);
        if (g.vbo) glDeleteBuffers(1, &g.vbo);
        if (g.ibo) glDeleteBuffers(1, &g.ibo);
        g.vao = g.vbo = g.ibo = 0;
        g.version = 0;
    }

    // Returns the up-to-date GPU copy, or null if the image is empty or a render target can't be
    // made. It may leave another framebuffer bound, so callers bind theirs again. The class is
    // written engine::Texture because this method hides its name.
    GpuTexture* Texture(const engine::Texture& tex) {
        auto& g = textures_[&tex];
        auto owner = g.owner.lock();
        if (owner.get() != &tex) {
            FreeTexture(g);
            g.owner = tex.weak_from_this();
        }
        if (tex.isRenderTarget()) {
            // Render textures follow their size instead of a version: a resize makes a new target
            // and drops the old picture.
            if (!g.target.fbo || g.target.width != tex.width() || g.target.height != tex.height()) {
                if (!g.target.Make(tex.width(), tex.height())) return nullptr;
                glClearColor(0, 0, 0, 0);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                // Lets materials sample a render texture just as they do an image.
                g.tex = g.target.color;
            }
            return &g;
        }
        // Filter, wrap and mipmap settings are applied only on upload, so changing one of them
        // takes effect only once the version changes as well.
        if (g.version == tex.version() && g.tex) return &g;
        const Image& img = tex.image();
        if (img.empty()) return nullptr;
        if (!g.tex) glGenTextures(1, &g.tex);
        glBindTexture(GL_TEXTURE_2D, g.tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
        bool linear = tex.filter == TextureFilter::Linear;
        if (tex.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
        // A mipmap filter is chosen only if the smaller levels were generated; with level 0 alone
        // it would make the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        tex.mipmaps ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : (linear ? GL_LINEAR : GL_NEAREST));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        GLint wrap = tex.wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        g.version = tex.version();
        return &g;
    }

    // For a render target, tex names the colour texture that Release() deletes, hence the
    // either-or: deleting both would free the same name twice.
    static void FreeTexture(GpuTexture& g) {
        if (g.target.fbo) {
            g.target.Release();
        } else if (g.tex) {
            glDeleteTextures(1, &g.tex);
        }
        g.tex = 0;
        g.version = 0;
    }

    // Frees GPU copies whose mesh or texture no longer exists. Running once at the end of the
    // frame keeps GL deletion here, on the thread that renders, and not wherever the last
    // shared_ptr is dropped. erase() returns the next entry, so the loop advances only when it
    // keeps one.
    void Sweep() {
        for (auto it = meshes_.begin(); it != meshes_.end();) {
            if (it->second.owner.expired()) {
                FreeMesh(it->second);
                it = meshes_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = textures_.begin(); it != textures_.end();) {
            if (it->second.owner.expired()) {
                FreeTexture(it->second);
                it = textures_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // ---- passes
    void UploadInstances(const std::vector<Matrix4x4>& models) {
        // All mesh vertex arrays read their matrices from this one buffer, so it must be filled
        // right before each draw. Replacing the whole storage lets earlier draws keep the data
        // they were issued with.
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(models.size() * sizeof(Matrix4x4)), models.data(), GL_STREAM_DRAW);
    }

    // Renders the depth of the casters as seen from the light. Only geometry and the light matrix
    // go in; materials are not looked at. With no casters the map is still cleared, so nothing is
    // shadowed.
    void DrawShadowMap(const ViewPacket& v) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, shadowSize_, shadowSize_);
        // The previous view may have left these states otherwise, and both the scissor box and the
        // depth mask would limit the clear below.
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_CULL_FACE);  // thin and open meshes cast too
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes stored depths away from the light, more on steep slopes, so that a surface
        // doesn't shadow itself through rounding. It is switched off at the end, or the lit pass
        // would be shifted too.
        glPolygonOffset(1.5f, 2.0f);
        glUseProgram(depth_.id);
        glUniformMatrix4fv(depth_.U("uLightVP"), 1, GL_FALSE, v.lightViewProjection.data());
        for (const DrawBatch& b : v.shadowCasters) {
            if (!b.mesh) continue;
            GpuMesh* g = MeshFor(*b.mesh);
            UploadInstances(b.models);
            glBindVertexArray(g->vao);
            glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.models.size()));
        }
        glBindVertexArray(0);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // Fills the viewport with the sky before any geometry. Depth is neither tested nor written, so
    // everything drawn later covers it.
    void DrawSky(const ViewPacket& v) {
        const RenderSettings& s = v.lighting.settings;
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glUseProgram(sky_.id);
        Matrix4x4 inv = v.viewProjection.inverse();
        glUniformMatrix4fv(sky_.U("uInvViewProj"), 1, GL_FALSE, inv.data());
        Uniform(sky_.U("uTop"), s.skyTop);
        Uniform(sky_.U("uHorizon"), s.skyHorizon);
        Uniform(sky_.U("uBottom"), s.skyBottom);
        // The light direction points the way the light travels, so the sun stands the opposite
        // way.
        Vector3 sun = -v.lighting.direction;
        glUniform3f(sky_.U("uSunDir"), sun.x, sun.y, sun.z);
        // Intensity dims the disc below 1 but doesn't brighten it above: 0.4 gives 0.4 and 2 gives
        // 1. At zero the size becomes 0 as well.
        Uniform(sky_.U("uSunColor"), v.lighting.color * Mathf::Min(1.0f, v.lighting.intensity));
        glUniform1f(sky_.U("uSunSize"), v.lighting.intensity > 0 ? s.sunSize : 0.0f);
        // Four separate values packed into one vector: cloud cover, stars, and the two cloud
        // offsets.
        glUniform4f(sky_.U("uClouds"), Mathf::Clamp01(s.cloudCover), Mathf::Clamp01(s.stars), s.cloudOffset.x, s.cloudOffset.y);
        Uniform(sky_.U("uCloudColor"), s.cloudColor);
        glBindVertexArray(skyVao_);
        // Three vertices with no buffer behind them; the vertex shader has to work out their
        // positions itself.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
    }

    // Sets what stays the same for all lit batches of a view. The lit program must already be in
    // use.
    void SetFrameUniforms(const ViewPacket& v) {
        const Lighting& l = v.lighting;
        const RenderSettings& s = l.settings;
        glUniformMatrix4fv(lit_.U("uViewProj"), 1, GL_FALSE, v.viewProjection.data());
        glUniformMatrix4fv(lit_.U("uLightVP"), 1, GL_FALSE, v.lightViewProjection.data());
        glUniform1i(lit_.U("uTex"), 0);
        glUniform1i(lit_.U("uShadow"), 1);
        glUniform1f(lit_.U("uShadowStrength"), l.shadowStrength);
        glUniform1f(lit_.U("uShadowTexel"), 1.0f / static_cast<float>(shadowSize_));
        // One and a half shadow texels in world units: the light box is 2 / |row 0| wide.
        const float* lm = v.lightViewProjection.m;
        // The matrix is stored by columns, so elements 0, 4 and 8 form row 0. A box 40 units wide
        // gives a row length of 2 / 40 = 0.05, and 2 / 0.05 gives back 40. On a 2048 texel map the
        // offset would be 1.5 * 40 / 2048, about 0.03 units.
        float row0 = std::sqrt(lm[0] * lm[0] + lm[4] * lm[4] + lm[8] * lm[8]);
        float boxWidth = row0 > 0 ? 2.0f / row0 : 0.0f;
        glUniform1f(lit_.U("uShadowNormalOffset"), 1.5f * boxWidth / static_cast<float>(shadowSize_));
        glUniform3f(lit_.U("uLightDir"), l.direction.x, l.direction.y, l.direction.z);
        // Half the light's colour on top of the ambient keeps lit faces bright but not blown out.
        Uniform(lit_.U("uLightColor"), l.color * (l.intensity * 0.5f));
        Uniform(lit_.U("uAmbSky"), s.ambientSky);
        Uniform(lit_.U("uAmbGround"), s.ambientGround);
        glUniform3f(lit_.U("uEye"), v.eye.x, v.eye.y, v.eye.z);
        glUniform3f(lit_.U("uFog"), s.fogStart, s.fogEnd, s.fog ? 1.0f : 0.0f);
        Uniform(lit_.U("uFogColor"), s.fogColor);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        // Back to unit 0, because Texture() and DrawBatchLit() bind to whichever unit is active
        // and would otherwise replace the shadow map on unit 1.
        glActiveTexture(GL_TEXTURE0);
    }

    // Sets only the blend function; the caller enables blending. With source 0.5, alpha 0.5 and
    // 0.4 behind, Transparent gives 0.45 and Additive 0.65. Opaque and Cutout leave the function
    // as it was, since they are drawn with blending off.
    void ApplyBlend(BlendMode blend) {
        switch (blend) {
            case BlendMode::Transparent: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
            case BlendMode::Additive: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
            default: break;
        }
    }

    // Draws all instances of one mesh and material in a single call. Each batch sets every
    // material uniform again, so nothing carries over from the batch before.
    void DrawBatchLit(const DrawBatch& b, const ViewPacket& v) {
        if (!b.mesh || !b.material) return;
        const Material& m = *b.material;
        GLuint tex = white_;
        // A texture can't be sampled while it is being drawn into, as GL leaves the result
        // undefined, so a material showing this view's own target gets plain white.
        if (m.texture && m.texture.get() != v.target) {
            if (GpuTexture* t = Texture(*m.texture)) tex = t->tex;
        }
        // Texture() may have bound another framebuffer to clear a new render texture.
        glBindFramebuffer(GL_FRAMEBUFFER, v.target ? textures_[v.target].target.fbo : ScreenFbo());
        glBindTexture(GL_TEXTURE_2D, tex);
        glUniform4f(lit_.U("uColor"), m.color.r, m.color.g, m.color.b, m.color.a);
        Uniform(lit_.U("uEmission"), m.emission);
        glUniform4f(lit_.U("uUvST"), m.textureScale.x, m.textureScale.y, m.textureOffset.x, m.textureOffset.y);
        glUniform1f(lit_.U("uWorldTile"), m.worldTile > 0 ? m.worldTile : 0.0f);
        glUniform1i(lit_.U("uUnlit"), m.lighting == LightingModel::Unlit ? 1 : 0);
        glUniform1i(lit_.U("uCutout"), m.blend == BlendMode::Cutout ? 1 : 0);
        glUniform1i(lit_.U("uAdditive"), m.blend == BlendMode::Additive ? 1 : 0);
        glUniform1f(lit_.U("uCutoff"), m.cutoff);
        glUniform1f(lit_.U("uRim"), m.rim);
        Uniform(lit_.U("uRimColor"), m.rimColor);
        // Needs both: without v.shadows the map still holds an earlier view's depths.
        glUniform1i(lit_.U("uUseShadow"), v.shadows && b.receiveShadows ? 1 : 0);
        if (m.doubleSided) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        ApplyBlend(m.blend);
        // Comes before UploadInstances(), because a mesh upload rebinds the array buffer; the
        // vertex array is bound last, since uploading unbinds it.
        GpuMesh* g = MeshFor(*b.mesh);
        UploadInstances(b.models);
        glBindVertexArray(g->vao);
        glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.models.size()));
        glBindVertexArray(0);
    }

    // Draws geometry whose vertices are sent anew for each draw and which has no model matrix. It
    // switches program, so lit batches can't follow without using lit_ again.
    void DrawDynamic(const ViewPacket& v) {
        if (v.dynamic.empty()) return;
        const RenderSettings& s = v.lighting.settings;
        glUseProgram(dyn_.id);
        glUniformMatrix4fv(dyn_.U("uViewProj"), 1, GL_FALSE, v.viewProjection.data());
        glUniform3f(dyn_.U("uEye"), v.eye.x, v.eye.y, v.eye.z);
        glUniform3f(dyn_.U("uFog"), s.fogStart, s.fogEnd, s.fog ? 1.0f : 0.0f);
        Uniform(dyn_.U("uFogColor"), s.fogColor);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(dynVao_);
        for (const DynamicDraw& d : v.dynamic) {
            // Each draw picks its own blend and depth state, because opaque and transparent ones
            // may be mixed in the list. DrawView() resets both afterwards.
            bool opaque = d.blend == BlendMode::Opaque || d.blend == BlendMode::Cutout;
            if (opaque) {
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
            } else {
                glEnable(GL_BLEND);
                glDepthMask(GL_FALSE);
                ApplyBlend(d.blend);
            }
            glUniform1i(dyn_.U("uRound"), d.roundSprite ? 1 : 0);
            glUniform1i(dyn_.U("uAdditive"), d.blend == BlendMode::Additive ? 1 : 0);
            glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(Vertex)), d.vertices.data(), GL_STREAM_DRAW);
            // Lands in dynIbo_ through the bound dynVao_, so the vertex array has to be bound
            // before the loop.
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(uint32_t)), d.indices.data(),
                         GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.indices.size()), GL_UNSIGNED_INT, nullptr);
        }
        glBindVertexArray(0);
    }

    GLBackendOptions options_;
    Program lit_, depth_, sky_, dyn_;
    Framebuffer screen_;
    MsaaFramebuffer msaa_;
    GLuint instanceVbo_ = 0, white_ = 0, shadowTex_ = 0, shadowFbo_ = 0;
    GLuint skyVao_ = 0, dynVao_ = 0, dynVbo_ = 0, dynIbo_ = 0;
    int shadowSize_ = kShadowMapSize;
    // GL errors gathered since the last TakeErrorCount().
    int errors_ = 0;
    GLUIPass ui_;
    // Both caches are keyed by address without keeping the object alive; the weak owner in each
    // entry guards against reused addresses.
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::unordered_map<const engine::Texture*, GpuTexture> textures_;
};

}  // namespace

// Needs a current GL context. On failure it returns null and writes the reason if error is given;
// on success error is not touched.
std::unique_ptr<RenderBackend> CreateGLBackend(const GLBackendOptions& options, std::string* error) {
    // Either condition is enough: a context below 3.3 still passes if it offers instanced arrays.
    // epoxy gives the version as ten times major plus minor, so 3.3 is 33.
    if (!epoxy_has_gl_extension("GL_ARB_instanced_arrays") && epoxy_gl_version() < 33) {
        if (error) *error = "OpenGL 3.3 is needed (found " + std::to_string(epoxy_gl_version()) + ")";
        return nullptr;
    }
    auto backend = std::make_unique<GLBackend>(options);
    std::string why;
    if (!backend->Init(why)) {
        if (error) *error = why;
        // Leaving the scope destroys the backend, which frees whatever Init() had already created.
        return nullptr;
    }
    return backend;
}

}  // namespace engine
