#pragma once
// Builds a GL program from a vertex and a fragment shader; 0 on failure, with the driver's
// messages appended to `log`. Needs a current GL context.
#include <epoxy/gl.h>

#include <string>

namespace engine::gl_detail {

GLuint LinkProgram(const char* vertexSource, const char* fragmentSource, std::string& log);

}  // namespace engine::gl_detail
