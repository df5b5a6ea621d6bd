#pragma once
// Small worlds the navigation tests build meshes from.
#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/core/Quaternion.h"
#include "engine/nav/NavGeometry.h"

namespace navtest {

using engine::NavGeometry;
using engine::Quaternion;
using engine::Vector3;

// A flat square of `size` metres with its top at y = 0.
inline void AddGround(NavGeometry& g, float size = 20.0f) {
    g.AddBox({0, -0.5f, 0}, Quaternion::identity(), {size, 1.0f, size});
}

inline NavGeometry FlatSquare(float size = 20.0f) {
    NavGeometry g;
    AddGround(g, size);
    return g;
}

// A wall across x = 0 from z = -10 to z = 5, leaving a gap at the far side.
inline NavGeometry WallWithGap() {
    NavGeometry g;
    AddGround(g);
    g.AddBox({0, 1.5f, -2.5f}, Quaternion::identity(), {1.0f, 3.0f, 15.0f});
    return g;
}

// A strip `walls` walls long, each wall leaving a gap at alternate ends: one long zig-zag path.
inline NavGeometry Serpentine(int walls, float spacing = 3.2f) {
    NavGeometry g;
    const float length = static_cast<float>(walls) * spacing + 10;
    g.AddBox({0, -0.5f, 0}, Quaternion::identity(), {length, 1, 24});
    for (int i = 0; i < walls; ++i) {
        const float x = -0.5f * length + 5 + (static_cast<float>(i) + 0.5f) * spacing;
        g.AddBox({x, 1, (i % 2) ? 2.0f : -2.0f}, Quaternion::identity(), {0.6f, 2, 20});
    }
    return g;
}

// Ground, a platform `height` high at z in [6, 14], and a ramp of `degrees` leading up to it.
struct RampWorld {
    NavGeometry geometry;
    Vector3 bottom{0, 0, -15};
    Vector3 top;
};

inline RampWorld Ramp(float degrees, float height = 2.0f) {
    RampWorld w;
    NavGeometry& g = w.geometry;
    g.AddBox({0, -0.5f, 0}, Quaternion::identity(), {40, 1, 40});
    g.AddBox({0, height * 0.5f, 10}, Quaternion::identity(), {8, height, 8});
    const float length = height / std::tan(degrees * engine::Mathf::Deg2Rad());
    g.AddWedge({0, height * 0.5f, 6 - length * 0.5f}, Quaternion::identity(), {4, height, length});
    w.top = {0, height, 10};
    return w;
}

}  // namespace navtest
