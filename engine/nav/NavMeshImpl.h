#pragma once
// Inside a NavMesh: the Detour objects. Only engine/nav's .cpp files include this.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <memory>
#include <string>

#include "engine/core/Vector3.h"
#include "engine/nav/NavMesh.h"

namespace engine::nav_detail {

struct MeshData {
    ~MeshData() {
        if (query) dtFreeNavMeshQuery(query);
        if (mesh) dtFreeNavMesh(mesh);
    }
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;  // one per mesh, used from the game's thread only
    dtQueryFilter filter;
    NavMeshBuildSettings settings;
    Vector3 extents;
    // Detour's surface sits up to one cell height above the geometry (voxel tops round up);
    // positions handed out drop half a cell so they are within half a cell of the real ground.
    float surfaceOffset = 0;
    Vector3 Out(Vector3 p) const { return {p.x, p.y + surfaceOffset, p.z}; }
    Vector3 bmin, bmax;
    int polygons = 0;
    int vertices = 0;
    double buildMs = 0;

    // Nearest polygon within `half` of p; 0 when none. `nearest` gets the point on it.
    dtPolyRef Nearest(Vector3 p, Vector3 half, Vector3& nearest, bool* overPoly = nullptr) const;
    // The detail-mesh height of the polygon at p's x/z; keeps p.y when Detour cannot say.
    float HeightAt(dtPolyRef ref, Vector3 p) const;
};

// Makes a mesh and its query from one tile of Detour data (dtAlloc'ed; owned by the mesh on
// success, freed here on failure). Null and `error` when Detour refuses it.
std::unique_ptr<MeshData> MakeMeshData(unsigned char* navData, int size, const NavMeshBuildSettings& settings, std::string& error);

inline const float* F(const Vector3& v) { return &v.x; }
inline float* F(Vector3& v) { return &v.x; }
inline Vector3 V(const float* f) { return {f[0], f[1], f[2]}; }

}  // namespace engine::nav_detail
