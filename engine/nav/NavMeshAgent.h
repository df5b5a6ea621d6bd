#pragma once
// An agent that walks its object along the active navigation mesh (NavWorld). Set a destination;
// every frame, in its Update, the agent follows the path's corners at up to `speed`, speeding up
// and braking at `acceleration`, stops `stoppingDistance` short of the end, keeps clear of other
// agents by their radii, and stands on the mesh surface. Paths are found at once, so
// pathPending() is false as soon as SetDestination returns.
//
// An agent that is not on the mesh (none built, or too far from it) reports isOnNavMesh() false,
// refuses destinations and does not move until it is warped or moved onto the mesh.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"
#include "engine/nav/NavMesh.h"

namespace engine {

namespace nav_detail { struct AgentState; }

class NavMeshAgent final : public Component {
public:
    NavMeshAgent();
    NavMeshAgent(const NavMeshAgent& other);  // copies the settings, not the path
    ~NavMeshAgent() override;

    // ---- settings
    float speed() const { return speed_; }
    void SetSpeed(float v) { speed_ = Clean(v); }
    float angularSpeed() const { return angularSpeed_; }  // degrees per second
    void SetAngularSpeed(float v) { angularSpeed_ = Clean(v); }
    float acceleration() const { return acceleration_; }
    void SetAcceleration(float v) { acceleration_ = Clean(v); }
    float stoppingDistance() const { return stoppingDistance_; }
    void SetStoppingDistance(float v) { stoppingDistance_ = Clean(v); }
    float radius() const { return radius_; }
    void SetRadius(float v) { radius_ = Clean(v); }
    float height() const { return height_; }
    void SetHeight(float v) { height_ = Clean(v); }
    // Slow down so as to stop at the end of the path (on by default).
    bool autoBraking() const { return autoBraking_; }
    void SetAutoBraking(bool on) { autoBraking_ = on; }
    // Off: the agent simulates but leaves the Transform's position (or rotation) alone.
    bool updatePosition() const { return updatePosition_; }
    void SetUpdatePosition(bool on);
    bool updateRotation() const { return updateRotation_; }
    void SetUpdateRotation(bool on) { updateRotation_ = on; }

    // ---- path
    // False (and no path) when the agent is off the mesh or no mesh point is near `target`.
    // A target that cannot be reached gives a Partial path to the nearest reachable point.
    bool SetDestination(Vector3 target);
    // Where the current path ends (the target snapped to the mesh); the agent's position if none.
    Vector3 destination() const;
    bool hasPath() const;
    bool pathPending() const { return false; }
    NavMeshPathStatus pathStatus() const;
    // Along the path from the agent to its end; 0 without a path.
    float remainingDistance() const;
    // The corners still ahead, starting at the agent.
    NavMeshPath path() const;
    // The corner the agent is heading for (its position when none).
    Vector3 steeringTarget() const;
    void ResetPath();

    // Stopped: the agent brakes and stays, keeping its path; clearing it walks on.
    bool isStopped() const { return isStopped_; }
    void SetIsStopped(bool stopped) { isStopped_ = stopped; }

    // ---- state
    Vector3 velocity() const;
    // Where the agent is on the mesh (the Transform follows it while updatePosition is on).
    Vector3 nextPosition() const;
    bool isOnNavMesh() const;
    // Moves the agent to the mesh point nearest `position` (within the mesh's query extents),
    // dropping its path. False, and the agent stays where it was, when there is none.
    bool Warp(Vector3 position);

protected:
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

private:
    static float Clean(float v) { return v > 0 && v < 1e30f ? v : 0; }
    nav_detail::AgentState& Synced() const;

    float speed_ = 3.5f;
    float angularSpeed_ = 120.0f;
    float acceleration_ = 8.0f;
    float stoppingDistance_ = 0.0f;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    bool autoBraking_ = true;
    bool updatePosition_ = true;
    bool updateRotation_ = true;
    bool isStopped_ = false;
    std::unique_ptr<nav_detail::AgentState> state_;
};

}  // namespace engine
