// Builds one Detour mesh from the geometry with the usual Recast steps: voxelise, filter what an
// agent cannot stand on, erode by the agent radius, split into regions, trace contours, make
// polygons and a height detail mesh.
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "engine/core/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshImpl.h"

namespace engine {

namespace {

using nav_detail::MeshData;

// The whole map is one tile; a grid much bigger than a 500 m map at fine cells is a mistake.
constexpr long kMaxGridCells = 4096L * 4096L;

// Recast steps return only a bool and send the reason to their context, so this keeps the text of
// the latest warning or error for Build to add to its own message. Timers are off because nothing
// here reads them.
struct RecastLog final : rcContext {
    RecastLog() : rcContext(true) { enableTimer(false); }
    std::string last;
protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        // Progress messages rank below warnings and are dropped. The text is copied because msg
        // need not outlive the call.
        if (category >= RC_LOG_WARNING) last.assign(msg, static_cast<size_t>(len));
    }
};

// Holds one Recast object and gives it back through the matching rcFree function, so each early
// return in Build releases what was made so far. The pointer may be null when allocation failed:
// test p before using -> or *. Copying is deleted because two owners would free the same object
// twice.
template <class T, void (*Free)(T*)>
struct Owned {
    T* p = nullptr;
    explicit Owned(T* ptr) : p(ptr) {}
    ~Owned() { if (p) Free(p); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
};

bool Positive(float v) { return std::isfinite(v) && v > 0; }

// Returns the reason the settings are refused, or an empty string when they are usable. Build
// calls it first because it later divides by both cell sizes and casts the results to int.
std::string CheckSettings(const NavMeshBuildSettings& s) {
    if (!Positive(s.agentRadius)) return "agent radius must be positive";
    if (!Positive(s.agentHeight)) return "agent height must be positive";
    if (!std::isfinite(s.agentMaxClimb) || s.agentMaxClimb < 0) return "max climb must be zero or more";
    // Recast keeps a triangle as ground when the y of its unit normal exceeds the cosine of this
    // angle. At 90 degrees that cosine is about zero, so upright walls would start to pass.
    if (!std::isfinite(s.agentMaxSlope) || s.agentMaxSlope < 0 || s.agentMaxSlope >= 90) return "max slope must be in [0, 90) degrees";
    if (!Positive(s.cellSize)) return "cell size must be positive";
    if (!Positive(s.cellHeight)) return "cell height must be positive";
    // Negative values get through here because Build raises them to zero. NaN and infinity must
    // stop now, as casting them to int is undefined.
    if (!std::isfinite(s.minRegionArea) || !std::isfinite(s.mergeRegionArea) || !std::isfinite(s.maxEdgeLength) ||
        !std::isfinite(s.maxSimplificationError) || !std::isfinite(s.detailSampleDistance) || !std::isfinite(s.detailSampleMaxError))
        return "settings must be finite";
    return {};
}

// Fills the inside of each solid with unwalkable voxels, sampled at cell centres. Its surface
// triangles come after, so their walkable tops win where they meet.
void FillSolids(rcContext& rc, const NavGeometry& geometry, rcHeightfield& hf, int climbCells) {
    const float cs = hf.cs, ch = hf.ch;
    for (const NavGeometry::Solid& solid : geometry.solids()) {
        // The grid columns under the solid's bounding box, clamped to the grid. With cells of 0.5
        // and a grid starting at x = 10, a solid starting at 11.2 gives floor(2.4) = 2. A solid
        // wholly off the grid leaves a first index above the last, so the loops do nothing.
        const int x0 = std::max(0, static_cast<int>(std::floor((solid.min.x - hf.bmin[0]) / cs)));
        const int z0 = std::max(0, static_cast<int>(std::floor((solid.min.z - hf.bmin[2]) / cs)));
        const int x1 = std::min(hf.width - 1, static_cast<int>(std::floor((solid.max.x - hf.bmin[0]) / cs)));
        const int z1 = std::min(hf.height - 1, static_cast<int>(std::floor((solid.max.z - hf.bmin[2]) / cs)));
        for (int z = z0; z <= z1; ++z) {
            for (int x = x0; x <= x1; ++x) {
                const float px = hf.bmin[0] + (static_cast<float>(x) + 0.5f) * cs;
                const float pz = hf.bmin[2] + (static_cast<float>(z) + 0.5f) * cs;
                // The vertical line through the cell centre starts unbounded and each plane cuts
                // it down, leaving lo to hi as the part inside the solid. A point is inside a
                // plane when normal · point <= offset.
                float lo = -1e30f, hi = 1e30f;
                bool inside = true;
                for (const auto& plane : solid.planes) {
                    const float rhs = plane.offset - plane.normal.x * px - plane.normal.z * pz;
                    // For an upright plane y drops out of the test, and dividing by its normal.y
                    // would blow up. The sign of rhs alone tells whether the whole column lies
                    // outside.
                    if (std::fabs(plane.normal.y) < 1e-6f) {
                        if (rhs < 0) { inside = false; break; }
                        continue;
                    }
                    // An upward plane bounds the column from above, a downward one from below.
                    // Normal (0, 1, 0) with offset 3 gives a top of 3; normal (0, -1, 0) with
                    // offset -1 gives -1 / -1 = 1 as the bottom.
                    const float y = rhs / plane.normal.y;
                    if (plane.normal.y > 0) hi = std::min(hi, y);
                    else lo = std::max(lo, y);
                }
                if (!inside || !(lo < hi)) continue;
                const float top = hf.bmax[1] - hf.bmin[1];
                float smin = lo - hf.bmin[1], smax = hi - hf.bmin[1];
                // Heights are now relative to the grid floor. Ranges wholly outside the grid are
                // dropped before clamping, which would otherwise squash them onto its floor or
                // ceiling.
                if (smax < 0 || smin > top) continue;
                smin = std::max(smin, 0.0f);
                smax = std::min(smax, top);
                // Rounds outwards to whole voxels: with a cell height of 0.2, a range of 0.5 to
                // 1.1 becomes floor(2.5) = 2 to ceil(5.5) = 6. The top is kept at least one above
                // the bottom, so a thin solid still fills a voxel.
                const int imin = std::clamp(static_cast<int>(std::floor(smin / ch)), 0, RC_SPAN_MAX_HEIGHT - 1);
                const int imax = std::clamp(static_cast<int>(std::ceil(smax / ch)), imin + 1, RC_SPAN_MAX_HEIGHT);
                // climbCells is Recast's merge threshold: when two overlapping spans have tops no
                // further apart than this, the merged span takes the higher area id. That is how a
                // walkable triangle added later overrides this null area.
                rcAddSpan(&rc, hf, x, z, static_cast<unsigned short>(imin), static_cast<unsigned short>(imax), RC_NULL_AREA, climbCells);
            }
        }
    }
}

}  // namespace

// Runs the stages in a fixed order, each reading what the one before produced. A stage that fails
// leaves through fail, with a null mesh, a reason and the time spent; log may be null.
NavMeshBuildResult NavMeshBuilder::Build(const NavGeometry& geometry, const NavMeshBuildSettings& s, Log* log) {
    const auto started = std::chrono::steady_clock::now();
    NavMeshBuildResult result;
    auto fail = [&](std::string why) {
        result.error = std::move(why);
        result.mesh.reset();
        result.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (log) log->Error("navmesh: build failed: {}", result.error);
        return result;
    };
    if (std::string bad = CheckSettings(s); !bad.empty()) return fail(bad);
    if (geometry.empty()) return fail("no triangles to build from");

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Height and radius round up and climb rounds down, so voxel rounding errs towards less
    // walkable space. Height 1.9 at cell height 0.2 is 9.5, so 10; climb 0.5 is 2.5, so 2; radius
    // 0.5 at cell size 0.3 is 1.67, so 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(std::max(0.0f, s.maxEdgeLength) / cfg.cs);
    cfg.maxSimplificationError = std::max(0.0f, s.maxSimplificationError);
    // Region areas become cell counts, hence the division by the area of a cell: 2 at cell size
    // 0.5 is 2 / 0.25 = 8 cells.
    cfg.minRegionArea = static_cast<int>(std::max(0.0f, s.minRegionArea) / (cfg.cs * cfg.cs));
    cfg.mergeRegionArea = static_cast<int>(std::max(0.0f, s.mergeRegionArea) / (cfg.cs * cfg.cs));
    // Detour polygons have room for six vertices, so a larger value could not be packed.
    cfg.maxVertsPerPoly = 6;
    // The sample distance is given in cells: 6 at cell size 0.5 samples every 3 units. Below 0.9
    // it becomes 0, which turns sampling of the interior off.
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : cfg.cs * s.detailSampleDistance;
    cfg.detailSampleMaxError = cfg.ch * std::max(0.0f, s.detailSampleMaxError);

    const Vector3 gmin = geometry.boundsMin(), gmax = geometry.boundsMax();
    // Headroom above the highest surface so agents standing on it have clearance in the voxels.
    cfg.bmin[0] = gmin.x; cfg.bmin[1] = gmin.y; cfg.bmin[2] = gmin.z;
    cfg.bmax[0] = gmax.x; cfg.bmax[1] = gmax.y + s.agentHeight + cfg.ch; cfg.bmax[2] = gmax.z;
    // Tested in floats before rcCalcGridSize casts to int. A 500 by 500 map at cell size 0.1 needs
    // 25 million cells and is refused; at 0.2 it needs 6.25 million and passes.
    const float spanX = (cfg.bmax[0] - cfg.bmin[0]) / cfg.cs, spanZ = (cfg.bmax[2] - cfg.bmin[2]) / cfg.cs;
    if (!std::isfinite(spanX) || !std::isfinite(spanZ) || spanX * spanZ > static_cast<float>(kMaxGridCells))
        return fail("the geometry is too large for one mesh at this cell size");
    // Recast keeps span heights in a few bits, so anything above the limit could not be stored.
    if ((cfg.bmax[1] - cfg.bmin[1]) / cfg.ch >= static_cast<float>(RC_SPAN_MAX_HEIGHT))
        return fail("the geometry is too tall for this cell height");
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    if (cfg.width < 1 || cfg.height < 1) return fail("the geometry has no horizontal extent");

    RecastLog rc;
    Owned<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!solid.p || !rcCreateHeightfield(&rc, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return fail("out of memory for the heightfield");

    FillSolids(rc, geometry, *solid, cfg.walkableClimb);

    const std::vector<Vector3>& verts = geometry.vertices();
    const std::vector<int>& tris = geometry.indices();
    const int nv = static_cast<int>(verts.size()), nt = static_cast<int>(tris.size() / 3);
    std::vector<float> flat(verts.size() * 3);
    for (size_t i = 0; i < verts.size(); ++i) {
        flat[i * 3] = verts[i].x;
        flat[i * 3 + 1] = verts[i].y;
        flat[i * 3 + 2] = verts[i].z;
    }
    // Triangles start unwalkable and only those within the slope limit are marked. Steep ones are
    // still rasterised, so they stand as obstacles.
    std::vector<unsigned char> areas(static_cast<size_t>(nt), RC_NULL_AREA);
    rcMarkWalkableTriangles(&rc, cfg.walkableSlopeAngle, flat.data(), nv, tris.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&rc, flat.data(), nv, tris.data(), areas.data(), nt, *solid, cfg.walkableClimb))
        return fail("rasterising failed: " + rc.last);

    // The order matters. This filter can make low steps walkable again, while the next two only
    // take walkability away; run last, it could restore spans they had ruled out.
    rcFilterLowHangingWalkableObstacles(&rc, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&rc, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&rc, cfg.walkableHeight, *solid);

    Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf.p || !rcBuildCompactHeightfield(&rc, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return fail("compacting the heightfield failed: " + rc.last);
    // Pulls the walkable area back from its edges by the agent radius, so later queries can treat
    // the agent as a point.
    if (!rcErodeWalkableArea(&rc, cfg.walkableRadius, *chf)) return fail("eroding failed: " + rc.last);
    if (!rcBuildDistanceField(&rc, *chf)) return fail("the distance field failed: " + rc.last);
    // Regions grow from the distance field, so that must exist first. The border is 0 because a
    // single tile has no neighbours to join.
    if (!rcBuildRegions(&rc, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("regions failed: " + rc.last);

    Owned<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
    if (!cset.p || !rcBuildContours(&rc, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return fail("contours failed: " + rc.last);
    Owned<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
    if (!pmesh.p || !rcBuildPolyMesh(&rc, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("polygons failed: " + rc.last);
    Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh.p || !rcBuildPolyMeshDetail(&rc, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return fail("the detail mesh failed: " + rc.last);
    if (pmesh->npolys == 0) return fail("nothing walkable: no surface faces up within the slope limit with room for the agent");
    // Polygons name vertices with 16-bit indices and 0xffff marks an unused slot, so the count has
    // to stay below it.
    if (pmesh->nverts >= 0xffff) return fail("too many vertices for one mesh; use a bigger cell size");

    for (int i = 0; i < pmesh->npolys; ++i) {
        // One kind of ground; every polygon passes the default filter.
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;
        // Must follow the flag line, which still needs Recast's area id; reset first, the polygon
        // would get flag 0 and be skipped by queries.
        if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->areas[i] = 0;
    }

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // These three are in world units, unlike the voxel counts in cfg.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;

    unsigned char* navData = nullptr;
    int navDataSize = 0;
    // Detour packs everything into one block of its own, so the Recast meshes can be freed when
    // this function returns.
    if (!dtCreateNavMeshData(&params, &navData, &navDataSize)) return fail("packing the mesh failed");

    std::string why;
    std::unique_ptr<MeshData> data = nav_detail::MakeMeshData(navData, navDataSize, s, why);
    if (!data) return fail(why);

    result.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // Kept on the mesh as well, so that NavMeshFile can store the build time with it.
    data->buildMs = result.milliseconds;
    result.mesh = std::shared_ptr<NavMesh>(new NavMesh(std::move(data)));
    if (log)
        log->Info("navmesh: built {} polygons over {:.0f} x {:.0f} m from {} triangles in {:.1f} ms", pmesh->npolys,
                  cfg.bmax[0] - cfg.bmin[0], cfg.bmax[2] - cfg.bmin[2], nt, result.milliseconds);
    return result;
}

}  // namespace engine
