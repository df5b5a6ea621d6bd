/*
 * Builds an OpenGL 3.3 core context through EGL that has no window and no surface.
 * CreateOffscreenGLContext opens and initializes a display, binds the API, looks for a config,
 * creates the context and makes it current; a step that cannot be worked around ends in null, with
 * the reason written by Fail. On success an OffscreenEglContext takes over the context handle and
 * destroys it at the end of its life.
 */
#include "engine/platform/GLContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <string>

namespace engine {
namespace {

class OffscreenEglContext final : public GLContext {
public:
    OffscreenEglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    ~OffscreenEglContext() override {
        // Released first because EGL only marks a context for deletion while it is still current
        // on a thread.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        // No eglTerminate: the display is shared by every context of the process.
    }
    bool MakeCurrent() override { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE; }
    bool hasDefaultFramebuffer() const override { return false; }
    std::string description() const override {
        // glGetString gives null when no context is current, and appending null to a std::string
        // is undefined, hence the "?" below.
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        return std::string("offscreen EGL, ") + (renderer ? renderer : "?") + ", " + (version ? version : "?");
    }

private:
    EGLDisplay display_;
    EGLContext context_;
};

// The false result is discarded by callers here: they write "return Fail(...), nullptr" to record
// the reason and return in one statement. A null error drops the reason.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

EGLDisplay OpenSurfacelessDisplay() {
    // Surfaceless first: it needs neither X nor a GPU device node.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

std::unique_ptr<GLContext> CreateOffscreenGLContext(std::string* error) {
    EGLDisplay display = OpenSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) return Fail(error, "no EGL display"), nullptr;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return Fail(error, "eglInitialize failed"), nullptr;
    // EGL starts out bound to OpenGL ES, so without this eglCreateContext would not make a desktop
    // context.
    if (!eglBindAPI(EGL_OPENGL_API)) return Fail(error, "EGL cannot bind desktop OpenGL"), nullptr;

    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with zero matches, so the count is tested as well.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        // Surfaceless displays may offer no pbuffer config; a config-less context still works.
        if (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context"))
            return Fail(error, "no EGL config for desktop OpenGL"), nullptr;
        config = nullptr;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) return Fail(error, "no OpenGL 3.3 core context from EGL"), nullptr;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        // No wrapper owns the context yet, so it is destroyed by hand.
        eglDestroyContext(display, context);
        return Fail(error, "EGL context cannot be made current without a surface"), nullptr;
    }
    return std::make_unique<OffscreenEglContext>(display, context);
}

}  // namespace engine
