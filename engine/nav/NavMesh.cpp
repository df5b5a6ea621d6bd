/*
 * Wraps a Detour mesh and its query object behind the engine's own types. MakeMeshData takes a
 * serialized tile, sets up both objects and derives the snapping box and height offset that the
 * queries share. Each query first snaps its start to a polygon with Nearest, gives up if there is
 * none, lets Detour do the search, and passes resulting positions through Out before returning
 * them. Inside a query, points stay in the mesh's raw heights, so the two kinds must not be mixed.
 * Queries are const but work through the one shared query object.
 */
#include "engine/nav/NavMesh.h"

#include <cfloat>
#include <algorithm>
#include <cmath>

#include "engine/nav/NavMeshImpl.h"

namespace engine {

using nav_detail::F;
using nav_detail::V;
using nav_detail::MeshData;

static_assert(sizeof(Vector3) == 3 * sizeof(float), "Detour reads a Vector3 as three floats");

namespace nav_detail {

// Detour can report success with a zero ref when the box holds no polygon, so both are checked. On
// failure `nearest` and `overPoly` are left untouched.
dtPolyRef MeshData::Nearest(Vector3 p, Vector3 half, Vector3& nearest, bool* overPoly) const {
    dtPolyRef ref = 0;
    float pt[3] = {p.x, p.y, p.z};
    bool over = false;
    if (dtStatusFailed(query->findNearestPoly(F(p), F(half), &filter, &ref, pt, &over)) || ref == 0) return 0;
    nearest = V(pt);
    if (overPoly) *overPoly = over;
    return ref;
}

// Returns p.y unchanged when Detour has no height for the point, for instance when it is not over
// that polygon. Callers therefore get no sign of the failure.
float MeshData::HeightAt(dtPolyRef ref, Vector3 p) const {
    float h = p.y;
    if (dtStatusFailed(query->getPolyHeight(ref, F(p), &h))) return p.y;
    return h;
}

// Takes over navData: it is freed here if the mesh cannot be allocated or initialised, and
// DT_TILE_FREE_DATA hands it to the mesh once init succeeds. Freeing it in the later failure
// branches would be a double free.
std::unique_ptr<MeshData> MakeMeshData(unsigned char* navData, int size, const NavMeshBuildSettings& s, std::string& error) {
    auto data = std::make_unique<MeshData>();
    data->mesh = dtAllocNavMesh();
    if (!data->mesh) {
        dtFree(navData);
        error = "out of memory for the mesh";
        return nullptr;
    }
    if (dtStatusFailed(data->mesh->init(navData, size, DT_TILE_FREE_DATA))) {
        dtFree(navData);
        error = "the mesh has too many polygons for one tile";
        return nullptr;
    }
    data->query = dtAllocNavMeshQuery();
    // 4096 is the size of the search node pool. A search that uses it up ends early, and FindPath
    // then reports a partial path.
    if (!data->query || dtStatusFailed(data->query->init(data->mesh, 4096))) {
        error = "the mesh query failed to start";
        return nullptr;
    }
    data->settings = s;
    // Snapping reaches a little beyond the agent's radius (walls are eroded by it) and an agent
    // height up or down.
    const float reach = std::max(2.0f * s.agentRadius, 2.0f * s.cellSize);
    data->extents = {reach, s.agentHeight, reach};
    // With the default cell height of 0.1 this is -0.05: reported surfaces lie half a cell below
    // the raw mesh height.
    data->surfaceOffset = -0.5f * s.cellHeight;
    // The cast selects Detour's public const getTile; the non-const overload is private.
    const dtMeshTile* tile = static_cast<const dtNavMesh*>(data->mesh)->getTile(0);
    const dtMeshHeader* h = tile ? tile->header : nullptr;
    if (!h) {
        error = "the mesh has no tile";
        return nullptr;
    }
    data->bmin = V(h->bmin);
    data->bmax = V(h->bmax);
    data->polygons = h->polyCount;
    data->vertices = h->vertCount;
    return data;
}

}  // namespace nav_detail

float NavMeshPath::Length() const {
    float total = 0;
    for (size_t i = 1; i < corners.size(); ++i) total += Vector3::Distance(corners[i - 1], corners[i]);
    return total;
}

NavMesh::NavMesh(std::unique_ptr<nav_detail::MeshData> data) : data_(std::move(data)) {}
// Defined here because the header only forward-declares MeshData, and unique_ptr needs the
// complete type to delete it.
NavMesh::~NavMesh() = default;

Vector3 NavMesh::queryExtents() const { return data_->extents; }
const NavMeshBuildSettings& NavMesh::settings() const { return data_->settings; }
int NavMesh::polygonCount() const { return data_->polygons; }
int NavMesh::vertexCount() const { return data_->vertices; }
Vector3 NavMesh::boundsMin() const { return data_->bmin; }
Vector3 NavMesh::boundsMax() const { return data_->bmax; }
double NavMesh::buildMilliseconds() const { return data_->buildMs; }

bool NavMesh::SamplePosition(Vector3 point, float maxDistance, NavMeshHit& hit) const {
    hit = {};
    if (!std::isfinite(maxDistance) || maxDistance < 0 || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        return false;
    // Detour measures over-the-polygon points only vertically and others in 3D: both are within a
    // box of the distance, then the sphere test below decides.
    const float d = std::max(maxDistance, 1e-3f);
    Vector3 nearest;
    const dtPolyRef ref = data_->Nearest(point, {d, d, d}, nearest);
    if (!ref) return false;
    nearest.y = data_->HeightAt(ref, nearest);
    // Measured to the position that is handed back, not to the raw mesh point, so hit.distance
    // matches hit.position.
    const float dist = Vector3::Distance(point, data_->Out(nearest));
    if (dist > maxDistance + 1e-4f) return false;
    hit.position = data_->Out(nearest);
    hit.normal = Vector3::up();
    hit.distance = dist;
    hit.hit = true;
    return true;
}

bool NavMesh::FindPath(Vector3 from, Vector3 to, NavMeshPath& path) const {
    // Cleared first, so an early return leaves no corners and the status Invalid, even when the
    // caller reuses a path.
    path.Clear();
    MeshData& m = *data_;
    Vector3 start, end;
    const dtPolyRef startRef = m.Nearest(from, m.extents, start);
    const dtPolyRef endRef = m.Nearest(to, m.extents, end);
    if (!startRef || !endRef) return false;

    constexpr int kMaxPolys = 1024;
    dtPolyRef polys[kMaxPolys];
    int count = 0;
    const dtStatus status = m.query->findPath(startRef, endRef, F(start), F(end), &m.filter, polys, &count, kMaxPolys);
    if (dtStatusFailed(status) || count == 0) return false;
    // The flag covers a goal the search did not reach. Comparing the last polygon also catches a
    // route longer than the buffer, of which Detour keeps only the first 1024 polygons.
    bool partial = dtStatusDetail(status, DT_PARTIAL_RESULT) || polys[count - 1] != endRef;
    if (polys[count - 1] != endRef) {
        // The goal is out of reach: aim at the nearest point of the last polygon reached.
        float closest[3];
        if (dtStatusSucceed(m.query->closestPointOnPoly(polys[count - 1], F(end), closest, nullptr))) end = V(closest);
    }

    constexpr int kMaxCorners = 256;
    float corners[kMaxCorners * 3];
    int ncorners = 0;
    if (dtStatusFailed(m.query->findStraightPath(F(start), F(end), polys, count, corners, nullptr, nullptr, &ncorners, kMaxCorners)))
        return false;
    path.corners.reserve(static_cast<size_t>(ncorners));
    for (int i = 0; i < ncorners; ++i) path.corners.push_back(m.Out(V(&corners[i * 3])));
    // A full buffer cannot be told apart from a cut-off path, so exactly 256 corners count as
    // Partial too.
    if (ncorners == kMaxCorners) partial = true;
    path.status = partial ? NavMeshPathStatus::Partial : NavMeshPathStatus::Complete;
    return ncorners > 0;
}

bool NavMesh::Raycast(Vector3 from, Vector3 to, NavMeshHit& hit) const {
    hit = {};
    MeshData& m = *data_;
    Vector3 start;
    const dtPolyRef startRef = m.Nearest(from, m.extents, start);
    if (!startRef) {
        hit.position = from;
        hit.hit = true;
        return true;
    }
    constexpr int kMaxPolys = 256;
    dtPolyRef visited[kMaxPolys];
    int nvisited = 0;
    float t = 0;
    Vector3 normal;
    // A failed query is reported as blocked at the snapped start, so a caller does not mistake it
    // for a clear line.
    if (dtStatusFailed(m.query->raycast(startRef, F(start), F(to), &m.filter, &t, F(normal), visited, &nvisited, kMaxPolys))) {
        hit.position = m.Out(start);
        hit.hit = true;
        return true;
    }
    const bool blocked = t <= 1.0f;  // FLT_MAX when the line reaches `to`
    // t is a fraction of the way from the snapped start, not from `from`: start x = 0, to x = 10
    // and t = 0.3 stop at x = 3.
    Vector3 end = blocked ? Vector3::LerpUnclamped(start, to, t) : to;
    // Interpolation follows the straight line between the ends, not the ground, so the height is
    // read again from the last polygon crossed.
    if (nvisited > 0) end.y = m.HeightAt(visited[nvisited - 1], end);
    hit.position = m.Out(end);
    hit.normal = blocked ? normal : Vector3{};
    hit.distance = Vector3::Distance(m.Out(start), m.Out(end));
    hit.hit = blocked;
    return blocked;
}

bool NavMesh::IsOnNavMesh(Vector3 point, float tolerance) const {
    if (!std::isfinite(tolerance) || tolerance < 0) return false;
    Vector3 nearest;
    bool over = false;
    const float reach = data_->settings.cellSize;
    // The climb height only widens the vertical search, to 0.5 + 0.4 = 0.9 by default; the
    // tolerance alone decides below. `over` rejects points merely beside a polygon, which the
    // horizontal reach would otherwise let in.
    const dtPolyRef ref = data_->Nearest(point, {reach, tolerance + data_->settings.agentMaxClimb, reach}, nearest, &over);
    if (!ref || !over) return false;
    // A raw height of 1.05 with an offset of -0.05 puts the surface at 1.0, so a point at y = 1.4
    // passes with a tolerance of 0.5 and one at 1.6 does not.
    return std::fabs(data_->HeightAt(ref, point) + data_->surfaceOffset - point.y) <= tolerance;
}

}  // namespace engine
