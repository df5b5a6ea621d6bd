#pragma once
// Which other characters the local player has in clear view: each frame their copies on this
// member get lastAtGunPointTime = now, and the name tags show a character only while that mark
// is fresh.
namespace game {

class GameController;

// Team mates in a team fight are always marked; anyone else when a ray from the local
// character's chest (+1 up) towards theirs, up to kSightRange, first meets a "Player" collider.
inline constexpr float kSightRange = 450;
inline constexpr float kSightHeight = 1;

void MarkCharactersInSight(GameController& gc);

}  // namespace game
