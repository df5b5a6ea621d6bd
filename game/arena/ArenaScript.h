#pragma once
// The map's places and limits: respawn points (the children of RespawnPointsContainer, in
// order), zombie spawn points, the hidden point where paused characters wait, and the sandbox
// limits. One per map scene.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"

namespace engine { class Transform; }

namespace game {

class ArenaScript : public engine::Component {
public:
    static ArenaScript* instance();

    engine::Ref<engine::Transform> RespawnPointsContainer;
    engine::Ref<engine::Transform> ZombieRespawnPointsContainer;  // may be absent
    engine::Ref<engine::Transform> HiddenPoint;
    int maxInvObjectsCount = 100;
    int maxVehiclesCount = 10;
    bool isNavMeshArena = false;

    std::vector<engine::Ref<engine::Transform>> RespawnPoints;
    std::vector<engine::Ref<engine::Transform>> ZombieSpawnPoints;

    // How near a character must be to a respawn point to stand on it.
    static constexpr float kStandsOnRadius = 1.0f;
    static constexpr float kStandsOnHeight = 2.0f;

    // A uniformly random respawn point that none of the characters at `occupied` stands on (two
    // characters on one point shove each other about); any point when every one is taken. Null
    // when the map has none.
    engine::Transform* GetRandomRespawnPointTransform(const std::vector<engine::Vector3>& occupied = {});
    // Its position; the origin when the map has none.
    engine::Vector3 GetRandomRespawnPoint(const std::vector<engine::Vector3>& occupied = {});
    static bool StandsOn(engine::Vector3 character, engine::Vector3 point);
    engine::Transform* GetHiddedRespawnPoint() const { return HiddenPoint.get(); }

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace game
