#pragma once
// A current OpenGL 3.3 core context: either a window's (Window.h) or an offscreen one for
// machines without a display (screenshots, tests). The renderer needs nothing else from here.
#include <memory>
#include <string>

namespace engine {

class GLContext {
public:
    virtual ~GLContext() = default;
    virtual bool MakeCurrent() = 0;
    // Shows the default framebuffer (a window swaps); offscreen contexts have none.
    virtual void Present() {}
    virtual bool hasDefaultFramebuffer() const = 0;
    // Pixel size of the default framebuffer (0 x 0 offscreen).
    virtual int drawableWidth() const { return 0; }
    virtual int drawableHeight() const { return 0; }
    // "offscreen EGL (llvmpipe ...)" and the like, for logs.
    virtual std::string description() const = 0;
};

// An offscreen context through EGL surfaceless (Mesa), made current on this thread.
// Null with the reason in *error when no GL 3.3 core context can be had at all.
std::unique_ptr<GLContext> CreateOffscreenGLContext(std::string* error = nullptr);

}  // namespace engine
