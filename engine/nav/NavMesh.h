#pragma once
// A built navigation mesh and its queries. Build one with NavMeshBuilder; make it the scene's
// mesh with NavWorld. Queries are cheap but not thread-safe: call them from the game's thread.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Vector3.h"
#include "engine/nav/NavGeometry.h"

namespace engine {

class Log;

struct NavMeshBuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.4f;   // highest step walked up or down
    float agentMaxSlope = 45.0f;  // degrees, below 90
    float cellSize = 0.25f;       // horizontal voxel size; smaller is finer and slower
    float cellHeight = 0.1f;
    float minRegionArea = 2.0f;     // square metres: islands smaller than this are dropped
    float mergeRegionArea = 20.0f;  // square metres: regions smaller than this merge into neighbours
    float maxEdgeLength = 12.0f;
    float maxSimplificationError = 1.3f;
    float detailSampleDistance = 6.0f;   // in cells; below 0.9 the detail mesh follows the polygons
    float detailSampleMaxError = 1.0f;   // in cell heights
};

struct NavMeshHit {
    Vector3 position;
    Vector3 normal;      // Raycast: the normal of the edge that stopped the ray
    float distance = 0;  // SamplePosition: from the query point; Raycast: along the ray
    bool hit = false;
};

enum class NavMeshPathStatus { Complete, Partial, Invalid };

struct NavMeshPath {
    std::vector<Vector3> corners;  // start and end included
    NavMeshPathStatus status = NavMeshPathStatus::Invalid;
    float Length() const;
    void Clear() { corners.clear(); status = NavMeshPathStatus::Invalid; }
};

namespace nav_detail { struct MeshData; }

class NavMesh {
public:
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // The mesh point nearest `point` within `maxDistance` (a sphere). False when there is none.
    bool SamplePosition(Vector3 point, float maxDistance, NavMeshHit& hit) const;
    // Corners of the shortest path, both ends snapped to the mesh near them (within
    // queryExtents()). When `to` cannot be reached the path ends at the reachable point nearest
    // to it and is Partial. False (status Invalid) when either end is off the mesh.
    bool FindPath(Vector3 from, Vector3 to, NavMeshPath& path) const;
    // Walks a straight line along the mesh surface from `from` (snapped) towards `to`. True when an
    // edge of the mesh stops it first; hit.position is where it stopped (or `to`'s projection).
    // A start off the mesh is a hit at the start.
    bool Raycast(Vector3 from, Vector3 to, NavMeshHit& hit) const;
    // Whether the point stands on the mesh: over a polygon with the surface within `tolerance`
    // above or below it.
    bool IsOnNavMesh(Vector3 point, float tolerance = 0.5f) const;

    // Half extents of the box that FindPath and agents search to snap a point onto the mesh.
    Vector3 queryExtents() const;
    const NavMeshBuildSettings& settings() const;
    int polygonCount() const;
    int vertexCount() const;
    Vector3 boundsMin() const;
    Vector3 boundsMax() const;
    double buildMilliseconds() const;

    // For the agents in this library; nothing outside engine/nav looks inside.
    nav_detail::MeshData& data() const { return *data_; }

private:
    friend class NavMeshBuilder;
    friend class NavMeshFile;
    explicit NavMesh(std::unique_ptr<nav_detail::MeshData> data);
    std::unique_ptr<nav_detail::MeshData> data_;
};

struct NavMeshBuildResult {
    std::shared_ptr<NavMesh> mesh;  // null on failure
    std::string error;              // why it failed
    double milliseconds = 0;
    explicit operator bool() const { return mesh != nullptr; }
};

class NavMeshBuilder {
public:
    // Voxelises the geometry and builds one mesh over its bounds. Logs the build time (and any
    // failure) to `log` when given.
    static NavMeshBuildResult Build(const NavGeometry& geometry, const NavMeshBuildSettings& settings = {}, Log* log = nullptr);
};

}  // namespace engine
