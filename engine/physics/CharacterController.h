#pragma once
// The capsule mover. An upright capsule that moves only when told (Move), sliding along what it
// hits, stepping up ledges no higher than stepOffset and refusing slopes steeper than
// slopeLimit. Bodies bump into it as into a wall; it never pushes them itself. It sets off
// triggers like any moving collider.
#include "engine/physics/Collider.h"

namespace engine {

class CharacterController final : public Collider {
public:
    CharacterController() = default;

    float height() const { return height_; }
    void SetHeight(float height);
    float radius() const { return radius_; }
    void SetRadius(float radius);
    float stepOffset() const { return stepOffset_; }
    void SetStepOffset(float offset) { stepOffset_ = offset < 0 ? 0 : offset; }
    float slopeLimit() const { return slopeLimit_; }  // degrees
    void SetSlopeLimit(float degrees) { slopeLimit_ = Mathf::Clamp(degrees, 0.0f, 90.0f); }
    float skinWidth() const { return skinWidth_; }
    void SetSkinWidth(float width) { skinWidth_ = width < 0.0001f ? 0.0001f : width; }
    float minMoveDistance() const { return minMoveDistance_; }
    void SetMinMoveDistance(float d) { minMoveDistance_ = d < 0 ? 0 : d; }
    // Off: other bodies, queries and triggers no longer see the capsule; Move still works.
    bool detectCollisions() const { return detectCollisions_; }
    void SetDetectCollisions(bool detect);

    // Moves by displacement (world units) and returns the CollisionFlags it touched. Does nothing
    // while the component is disabled or inactive.
    uint32_t Move(Vector3 displacement);
    // Move(speed * deltaTime) plus gravity from the world; returns isGrounded.
    bool SimpleMove(Vector3 speed);

    bool isGrounded() const { return grounded_; }
    uint32_t collisionFlags() const { return flags_; }
    // Of the last move: actual displacement / deltaTime.
    Vector3 velocity() const { return velocity_; }

private:
    friend struct physics_detail::Access;
    float height_ = 2.0f;
    float radius_ = 0.5f;
    float stepOffset_ = 0.3f;
    float slopeLimit_ = 45.0f;
    float skinWidth_ = 0.02f;
    float minMoveDistance_ = 0.001f;
    bool detectCollisions_ = true;
    bool grounded_ = false;
    uint32_t flags_ = CollisionNone;
    Vector3 velocity_{};
    float fallSpeed_ = 0;  // SimpleMove's own gravity
};

}  // namespace engine
