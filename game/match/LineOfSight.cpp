/*
 * Stamps lastAtGunPointTime on the other characters the local player can see right now, with at
 * most one chest-to-chest ray for each; nothing here clears the stamp, so a character that goes
 * out of view keeps its last time and ages from there.
 */
#include "game/match/LineOfSight.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/character/CharacterMotor.h"
#include "game/core/MatchState.h"
#include "game/match/GameController.h"

namespace game {

void MarkCharactersInSight(GameController& gc) {
    CharacterMotor* me = gc.OurPlayer.get();
    if (!me) return;
    engine::Context& ctx = gc.context();
    const float now = static_cast<float>(ctx.time().time);
    const bool teams = GetMatchState(ctx).gameType == GameMode::TeamFight;
    const engine::Vector3 up{0, kSightHeight, 0};
    const engine::Vector3 from = me->transform().position() + up;
    engine::PhysicsWorld& physics = engine::GetPhysics(ctx);
    for (const auto& ref : gc.OtherPlayers) {
        CharacterMotor* other = ref.get();
        if (!other || other == me) continue;
        // The team test counts only in TeamFight; in other modes a character with the same team
        // value still needs a clear ray.
        if (teams && gc.IsTeamMate(other->myTeam)) {
            other->lastAtGunPointTime = now;
            continue;
        }
        // Both ends are raised equally, so the height cancels out of the slope: positions at y 0
        // and 3 give a ray from 1 to 4.
        const engine::Vector3 dir = other->transform().position() + up - from;
        engine::RaycastHit hit;
        // Colliders around the start (our own capsule) are skipped by the query.
        if (physics.Raycast(from, dir, hit, kSightRange) && hit.collider && hit.collider->gameObject().tag() == "Player")
            other->lastAtGunPointTime = now;
    }
}

}  // namespace game
