#include "engine/nav/NavMeshAgent.h"

#include <DetourPathCorridor.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshImpl.h"
#include "engine/nav/NavWorld.h"

namespace engine {

using nav_detail::F;
using nav_detail::V;

namespace nav_detail {

constexpr int kMaxCorridor = 256;
constexpr int kMaxCorners = kMaxCorridor + 2;  // a straight path has at most one corner per polygon, plus its ends

struct AgentState {
    AgentState() { corridor.init(kMaxCorridor); }

    std::shared_ptr<NavMesh> mesh;  // the mesh the corridor refers to
    uint64_t generation = ~0ull;
    dtPathCorridor corridor;
    bool placed = false;
    Vector3 pos;
    Vector3 velocity;
    float speed = 0;  // along the path

    bool hasPath = false;
    NavMeshPathStatus status = NavMeshPathStatus::Invalid;
    Vector3 requested;  // the destination as asked for, to plan again from a partial end
    bool replannedAtEnd = false;

    Vector3 lastWritten;
    bool wrote = false;
    bool warnedOff = false;
    bool warnedRefused = false;
};

}  // namespace nav_detail

namespace {

using nav_detail::AgentState;
using nav_detail::MeshData;

// Places the agent on `mesh` at the point nearest p; false when there is none near enough.
bool Place(AgentState& s, Vector3 p) {
    s.placed = false;
    s.hasPath = false;
    s.status = NavMeshPathStatus::Invalid;
    s.speed = 0;
    s.velocity = {};
    if (!s.mesh) return false;
    MeshData& m = s.mesh->data();
    Vector3 nearest;
    const dtPolyRef ref = m.Nearest(p, m.extents, nearest);
    if (!ref) return false;
    nearest.y = m.HeightAt(ref, nearest);
    s.corridor.reset(ref, F(nearest));
    s.pos = nearest;
    s.placed = true;
    s.warnedOff = false;
    s.warnedRefused = false;
    return true;
}

// Plans from the agent's polygon to the mesh point nearest `target`.
bool Plan(AgentState& s, Vector3 target) {
    MeshData& m = s.mesh->data();
    Vector3 end;
    const dtPolyRef endRef = m.Nearest(target, m.extents, end);
    const dtPolyRef startRef = s.corridor.getFirstPoly();
    if (!endRef || !startRef) return false;
    // The corridor holds strictly fewer polygons than its size.
    dtPolyRef polys[nav_detail::kMaxCorridor - 1];
    int count = 0;
    const dtStatus st = m.query->findPath(startRef, endRef, F(s.pos), F(end), &m.filter, polys, &count, nav_detail::kMaxCorridor - 1);
    if (dtStatusFailed(st) || count == 0) return false;
    const bool partial = polys[count - 1] != endRef;
    if (partial) {
        float closest[3];
        if (dtStatusSucceed(m.query->closestPointOnPoly(polys[count - 1], F(end), closest, nullptr))) end = V(closest);
    }
    end.y = m.HeightAt(polys[count - 1], end);
    s.corridor.setCorridor(F(end), polys, count);
    s.hasPath = true;
    s.status = partial ? NavMeshPathStatus::Partial : NavMeshPathStatus::Complete;
    s.requested = target;
    s.replannedAtEnd = false;
    return true;
}

// The straight path from the agent to the corridor's end.
int Corners(const AgentState& s, Vector3* out, int max) {
    MeshData& m = s.mesh->data();
    int n = 0;
    if (dtStatusFailed(m.query->findStraightPath(F(s.pos), s.corridor.getTarget(), s.corridor.getPath(), s.corridor.getPathCount(),
                                                 F(out[0]), nullptr, nullptr, &n, max)))
        return 0;
    return n;
}

float Flat(Vector3 a, Vector3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Slides the agent along the mesh surface towards `to`, standing on the surface.
void MoveOnMesh(AgentState& s, Vector3 to) {
    if (Flat(to, s.pos) <= 0) return;
    MeshData& m = s.mesh->data();
    s.corridor.movePosition(F(to), m.query, &m.filter);
    s.pos = V(s.corridor.getPos());
    if (const dtPolyRef ref = s.corridor.getFirstPoly()) s.pos.y = m.HeightAt(ref, s.pos);
}

}  // namespace

NavMeshAgent::NavMeshAgent() : state_(std::make_unique<AgentState>()) {}

NavMeshAgent::NavMeshAgent(const NavMeshAgent& other)
    : Component(other),
      speed_(other.speed_),
      angularSpeed_(other.angularSpeed_),
      acceleration_(other.acceleration_),
      stoppingDistance_(other.stoppingDistance_),
      radius_(other.radius_),
      height_(other.height_),
      autoBraking_(other.autoBraking_),
      updatePosition_(other.updatePosition_),
      updateRotation_(other.updateRotation_),
      isStopped_(other.isStopped_),
      state_(std::make_unique<AgentState>()) {}

NavMeshAgent::~NavMeshAgent() = default;

AgentState& NavMeshAgent::Synced() const {
    AgentState& s = *state_;
    NavWorld& world = NavWorld::Of(context());
    const std::shared_ptr<NavMesh> active = world.sharedMesh();
    if (s.generation != world.generation() || s.mesh != active) {
        // A new mesh (or none): stand on it where the object is, and walk on to where we were going.
        const bool wanted = s.hasPath;
        const Vector3 target = s.requested;
        // Without updatePosition the agent is not where its object is.
        const Vector3 at = (s.placed && !updatePosition_) ? s.mesh->data().Out(s.pos) : transform().position();
        s.generation = world.generation();
        s.mesh = active;
        Place(s, at);
        if (s.placed && wanted) Plan(s, target);
    } else if (s.placed && updatePosition_ && s.wrote && (transform().position() - s.lastWritten).sqrMagnitude() > 1e-6f) {
        // Something else moved the object: follow it, as a warp.
        const bool wanted = s.hasPath;
        const Vector3 target = s.requested;
        Place(s, transform().position());
        s.wrote = false;
        if (s.placed && wanted) Plan(s, target);
    } else if (!s.placed && s.mesh && (!s.wrote || (transform().position() - s.lastWritten).sqrMagnitude() > 1e-6f)) {
        // Off the mesh: try again only when the object was moved.
        s.lastWritten = transform().position();
        s.wrote = true;
        Place(s, transform().position());
        if (s.placed) s.wrote = false;
    }
    return s;
}

void NavMeshAgent::SetUpdatePosition(bool on) {
    updatePosition_ = on;
    state_->wrote = false;
}

bool NavMeshAgent::SetDestination(Vector3 target) {
    AgentState& s = Synced();
    if (!s.placed) {
        // Chasers ask every few seconds; once per spell off the mesh is enough to say so.
        if (!s.warnedRefused) {
            s.warnedRefused = true;
            context().log().Warn("NavMeshAgent \"{}\": SetDestination refused, the agent is not on a navmesh", name());
        }
        return false;
    }
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) return false;
    if (!Plan(s, target)) {
        s.hasPath = false;
        s.status = NavMeshPathStatus::Invalid;
        s.corridor.reset(s.corridor.getFirstPoly(), F(s.pos));
        return false;
    }
    return true;
}

Vector3 NavMeshAgent::destination() const {
    const AgentState& s = Synced();
    if (!s.placed) return transform().position();
    return s.mesh->data().Out(s.hasPath ? V(s.corridor.getTarget()) : s.pos);
}

bool NavMeshAgent::hasPath() const { return Synced().hasPath; }

NavMeshPathStatus NavMeshAgent::pathStatus() const {
    const AgentState& s = Synced();
    return s.hasPath ? s.status : NavMeshPathStatus::Invalid;
}

float NavMeshAgent::remainingDistance() const {
    const AgentState& s = Synced();
    if (!s.placed || !s.hasPath) return 0;
    Vector3 corners[nav_detail::kMaxCorners];
    const int n = Corners(s, corners, nav_detail::kMaxCorners);
    float total = 0;
    Vector3 from = s.pos;
    for (int i = 0; i < n; ++i) {
        total += Vector3::Distance(from, corners[i]);
        from = corners[i];
    }
    return total;
}

NavMeshPath NavMeshAgent::path() const {
    const AgentState& s = Synced();
    NavMeshPath p;
    if (!s.placed || !s.hasPath) return p;
    Vector3 corners[nav_detail::kMaxCorners];
    const int n = Corners(s, corners, nav_detail::kMaxCorners);
    for (int i = 0; i < n; ++i) p.corners.push_back(s.mesh->data().Out(corners[i]));
    p.status = s.status;
    return p;
}

Vector3 NavMeshAgent::steeringTarget() const {
    const AgentState& s = Synced();
    if (!s.placed) return transform().position();
    const MeshData& m = s.mesh->data();
    if (!s.hasPath) return m.Out(s.pos);
    Vector3 corners[nav_detail::kMaxCorners];
    const int n = Corners(s, corners, nav_detail::kMaxCorners);
    for (int i = 0; i < n; ++i)
        if (Flat(corners[i], s.pos) > 1e-3f) return m.Out(corners[i]);
    return m.Out(n > 0 ? corners[n - 1] : s.pos);
}

void NavMeshAgent::ResetPath() {
    AgentState& s = Synced();
    s.hasPath = false;
    s.status = NavMeshPathStatus::Invalid;
    if (s.placed) s.corridor.reset(s.corridor.getFirstPoly(), F(s.pos));
}

Vector3 NavMeshAgent::velocity() const { return Synced().velocity; }

Vector3 NavMeshAgent::nextPosition() const {
    const AgentState& s = Synced();
    return s.placed ? s.mesh->data().Out(s.pos) : transform().position();
}

bool NavMeshAgent::isOnNavMesh() const { return Synced().placed; }

bool NavMeshAgent::Warp(Vector3 position) {
    AgentState& s = Synced();
    if (!s.mesh) return false;
    const Vector3 before = s.pos;
    const bool wasPlaced = s.placed;
    const dtPolyRef oldRef = s.corridor.getFirstPoly();
    if (!Place(s, position)) {
        // Nothing there: stay put, on the mesh if we were.
        if (wasPlaced) {
            s.corridor.reset(oldRef, F(before));
            s.pos = before;
            s.placed = true;
        }
        return false;
    }
    if (updatePosition_) {
        s.lastWritten = s.mesh->data().Out(s.pos);
        transform().SetPosition(s.lastWritten);
        s.wrote = true;
    }
    return true;
}

void NavMeshAgent::OnEnable() { NavWorld::Of(context()).Register(this); }

void NavMeshAgent::OnDisable() {
    NavWorld::Of(context()).Unregister(this);
    AgentState& s = *state_;
    s.hasPath = false;
    s.status = NavMeshPathStatus::Invalid;
    s.velocity = {};
    s.speed = 0;
    // Placed afresh where the object is when enabled again.
    s.generation = ~0ull;
    s.wrote = false;
}

void NavMeshAgent::Update() {
    const float dt = context().time().deltaTime;
    AgentState& s = Synced();
    if (!s.placed) {
        s.velocity = {};
        if (!s.warnedOff) {
            s.warnedOff = true;
            context().log().Warn("NavMeshAgent \"{}\" is not on a navmesh; it stays where it is", name());
        }
        return;
    }
    if (dt <= 0) return;
    MeshData& m = s.mesh->data();
    const Vector3 start = s.pos;

    // Where the path goes from here, and how far is left.
    Vector3 corners[nav_detail::kMaxCorners];
    int n = 0;
    float remaining = 0;
    if (s.hasPath) {
        n = Corners(s, corners, nav_detail::kMaxCorners);
        Vector3 from = s.pos;
        for (int i = 0; i < n; ++i) {
            remaining += Vector3::Distance(from, corners[i]);
            from = corners[i];
        }
        if (s.status == NavMeshPathStatus::Partial && !s.replannedAtEnd && remaining < std::max(0.5f * speed_, radius_)) {
            // The end of a long path's first stretch: plan the next one from here, until
            // planning again gets no further.
            const Vector3 oldEnd = V(s.corridor.getTarget());
            Plan(s, s.requested);
            s.replannedAtEnd = Flat(V(s.corridor.getTarget()), oldEnd) < 0.1f;
            n = Corners(s, corners, nav_detail::kMaxCorners);
            remaining = 0;
            from = s.pos;
            for (int i = 0; i < n; ++i) {
                remaining += Vector3::Distance(from, corners[i]);
                from = corners[i];
            }
        }
    }

    float wanted = 0;
    if (s.hasPath && !isStopped_ && remaining > stoppingDistance_ + 1e-4f) {
        wanted = speed_;
        // No braking towards the end of a long path's first stretch: the next one follows on.
        const bool more = s.status == NavMeshPathStatus::Partial && !s.replannedAtEnd;
        if (autoBraking_ && acceleration_ > 0 && !more)
            wanted = std::min(wanted, std::sqrt(2.0f * acceleration_ * (remaining - stoppingDistance_)));
    }
    s.speed = acceleration_ > 0 ? Mathf::MoveTowards(s.speed, wanted, acceleration_ * dt) : wanted;
    float budget = s.speed * dt;
    if (s.hasPath && !isStopped_) budget = std::min(budget, std::max(0.0f, remaining - stoppingDistance_));

    // Walk the corners with this frame's distance, one leg at a time: a straight line to a point
    // past a corner would cut the corner and scrape along the mesh's edge.
    for (int i = 0; i < n && budget > 0; ++i) {
        const float d = Vector3::Distance(s.pos, corners[i]);
        Vector3 to = corners[i];
        if (d <= budget) {
            budget -= d;
        } else {
            to = Vector3::MoveTowards(s.pos, corners[i], budget);
            budget = 0;
        }
        MoveOnMesh(s, to);
    }
    if (!s.hasPath && s.speed > 0) {
        // Braking without a path: coast along the last heading.
        Vector3 flat{s.velocity.x, 0, s.velocity.z};
        if (flat.sqrMagnitude() > 1e-8f) MoveOnMesh(s, s.pos + flat.normalized() * budget);
    }

    // Keep clear of the other agents: step out of any overlap, each agent minding itself.
    Vector3 push{};
    NavWorld& world = NavWorld::Of(context());
    for (NavMeshAgent* other : world.agents()) {
        if (other == this || !other->state_->placed || other->state_->mesh != s.mesh) continue;
        const Vector3 o = other->state_->pos;
        if (std::fabs(o.y - s.pos.y) > 0.5f * (height_ + other->height_)) continue;
        const float minDist = radius_ + other->radius_;
        Vector3 away{s.pos.x - o.x, 0, s.pos.z - o.z};
        float d = away.magnitude();
        if (d >= minDist) continue;
        if (d < 1e-4f) {
            // Exactly on top of each other: both take the pair's direction, opposite ways by
            // creation order.
            const uint64_t pair = std::min(instanceId(), other->instanceId());
            const float a = static_cast<float>(pair % 3600) * 0.1f * Mathf::Deg2Rad();
            away = Vector3{std::cos(a), 0, std::sin(a)} * (instanceId() < other->instanceId() ? 1.0f : -1.0f);
            d = 0;
        } else {
            away = away / d;
        }
        push += away * (minDist - d) * 0.5f;
    }
    if (push.sqrMagnitude() > 0) MoveOnMesh(s, s.pos + push);
    s.velocity = (s.pos - start) / dt;

    if (updatePosition_) {
        s.lastWritten = m.Out(s.pos);
        transform().SetPosition(s.lastWritten);
        s.wrote = true;
    }
    if (updateRotation_) {
        Vector3 heading{s.velocity.x, 0, s.velocity.z};
        if (heading.sqrMagnitude() > 1e-4f) {
            const Quaternion goal = Quaternion::LookRotation(heading.normalized());
            transform().SetRotation(Quaternion::RotateTowards(transform().rotation(), goal, angularSpeed_ * dt));
        }
    }
}

}  // namespace engine
