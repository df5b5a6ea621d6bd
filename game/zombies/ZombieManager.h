#pragma once
// The zombie waves of a survival map, one per map scene. The room's master runs them: it writes
// the start time to the room ("zstarttime"), moves the wave counter on every 40 s of the shared
// clock (announced with "WaveChangedR") and spawns a zombie every few seconds at a random zombie
// spawn point, the kind drawn by the wave's weights, while the count allows. Every member shows
// the wave; a new master carries on from the start time it read.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/network/Rpc.h"

namespace engine { class NetworkView; }

namespace game::zombies {

inline constexpr engine::RpcName kWaveChangedR{"WaveChangedR"};  // int wave
inline constexpr const char* kZStartTimeKey = "zstarttime";
// More zombies than this and the spawn step waits.
inline constexpr int kMaxZombies = 20;

struct Wave {
    float duration = 40;
    std::vector<float> spawnChances;
    float spawnPeriod = 6;
};

// The 12 waves every survival map plays.
std::vector<Wave> DefaultWaves();
// The wave that should run `elapsed` seconds after the start, one step past `current` at most
// (the first later wave whose start has been passed); `current` when none.
int NextWaveIndex(double elapsed, const std::vector<Wave>& waves, int current);
// The kind drawn by `v` in [0, 1] over the weights, clamped to the last of `kinds` kinds.
int PickKindIndex(float v, const std::vector<float>& chances, int kinds);

class ZombieManager : public engine::Component, public engine::RpcReceiver {
public:
    ZombieManager();

    std::vector<std::string> zombieTemplates;  // the kinds, in the order of the weights
    int currentWave = 0;
    std::optional<double> zstarttime;          // none until read from the room
    std::vector<Wave> waves;
    std::vector<float> currentSpawnChances;

    static engine::Event<int>& WaveChanged();

    const Wave& CurrentWave() const;
    float ZombieSpawnPeriod() const { return CurrentWave().spawnPeriod; }
    bool spawning() const;

    // The spawn step (public for tests).
    void CreateZombie();
    void WaveChangedR(int wave, const engine::RpcInfo& info);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::NetworkView* view() const;
    bool IsMaster() const;
    void StartAsMaster();
    void ReadStartTime();
    void StartSpawning();
    void OnMasterClientSwitched();
    void SetWave(int wave);
    void OnSurvivalOver();
    void OnSurvivalRestarted(double start);
    engine::EventToken masterToken_, overToken_, restartToken_;
    bool started_ = false;
    bool over_ = false;  // the room is down: no waves, no spawns until play again
};

}  // namespace game::zombies
