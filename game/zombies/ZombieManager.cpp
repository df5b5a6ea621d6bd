/*
 * Drives the waves and the spawning from Update and one repeating invoke. The first Update with a
 * running shared clock sets started_: there the master writes the start time and starts the
 * invoke, while the others read that time from the room. Later updates compare the clock with
 * zstarttime, and the master announces a due wave, which reaches SetWave through WaveChangedR.
 * CreateZombie draws kinds from currentSpawnChances, which SetWave refreshes. The over, restart
 * and master events stop or resume the same invoke, guarded by started_ and over_.
 */
#include "game/zombies/ZombieManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/arena/ArenaScript.h"
#include "game/core/GameContext.h"
#include "game/match/GameController.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/zombies/ZombieBot.h"

namespace game::zombies {

namespace {

constexpr const char* kSpawnInvoke = "CreateZombie";
constexpr int kWaveCount = 12;

struct ZombieManagerStatics {
    engine::Event<int> WaveChanged;
};

}  // namespace

// The weights add up to 10, so the first three kinds get 30% of the spawns and the fourth 10%. The
// last wave starts after 440 s and has no end, since NextWaveIndex finds none after it.
std::vector<Wave> DefaultWaves() {
    std::vector<Wave> w;
    for (int i = 0; i < kWaveCount; ++i) w.push_back(Wave{40, {3, 3, 3, 1}, 6});
    return w;
}

int NextWaveIndex(double elapsed, const std::vector<Wave>& waves, int current) {
    double start = 0;
    for (size_t i = 0; i < waves.size(); ++i) {
        // The start must be passed, not just reached: at exactly 40 s wave 0 goes on. With current
        // 0 and 85 s elapsed this returns wave 1 (start 40), and the next call with current 1
        // returns wave 2 (start 80), so a late counter catches up one wave per call.
        if (elapsed > start && static_cast<int>(i) > current) return static_cast<int>(i);
        start += waves[i].duration;
    }
    return current;
}

int PickKindIndex(float v, const std::vector<float>& chances, int kinds) {
    if (kinds <= 0) return 0;
    float total = 0;
    for (float c : chances) total += std::max(0.0f, c);
    int k = 0;
    if (total > 0) {
        float sum = 0;
        // The last weight counts in the total but has no bound of its own. Weights 3, 3, 3, 1 give
        // the bounds 0.3, 0.6 and 0.9: v = 0.65 passes two and yields kind 2, v = 0.95 passes
        // three and yields kind 3.
        for (size_t i = 0; i + 1 < chances.size(); ++i) {
            sum += std::max(0.0f, chances[i]);
            if (v > sum / total) ++k;
        }
    }
    return std::min(k, kinds - 1);
}

engine::Event<int>& ZombieManager::WaveChanged() { return CurrentContext().Static<ZombieManagerStatics>().WaveChanged; }

ZombieManager::ZombieManager() : waves(DefaultWaves()) { RegisterRpc(kWaveChangedR, &ZombieManager::WaveChangedR); }

const Wave& ZombieManager::CurrentWave() const {
    const int last = static_cast<int>(waves.size()) - 1;
    // Needs at least one wave, because an empty list would still be read at index 0. Start refills
    // an empty list before its first use there.
    return waves[static_cast<size_t>(std::clamp(currentWave, 0, std::max(0, last)))];
}

engine::NetworkView* ZombieManager::view() const { return GetComponent<engine::NetworkView>(); }

bool ZombieManager::IsMaster() const {
    auto* net = engine::GetNetwork(const_cast<ZombieManager*>(this)->context());
    return net && net->client().IsMasterClient();
}

bool ZombieManager::spawning() const { return IsInvoking(kSpawnInvoke); }

void ZombieManager::Start() {
    if (waves.empty()) waves = DefaultWaves();
    currentSpawnChances = CurrentWave().spawnChances;
    // The callbacks capture this, so the tokens are kept for OnDestroy to unsubscribe them.
    masterToken_ = MultiplayerController::MasterClientChanged().Subscribe([this] { OnMasterClientSwitched(); });
    overToken_ = GameController::SurvivalOver().Subscribe([this](int) { OnSurvivalOver(); });
    restartToken_ = GameController::SurvivalRestarted().Subscribe([this](double start) { OnSurvivalRestarted(start); });
}

void ZombieManager::OnDestroy() {
    MultiplayerController::MasterClientChanged().Unsubscribe(masterToken_);
    GameController::SurvivalOver().Unsubscribe(overToken_);
    GameController::SurvivalRestarted().Unsubscribe(restartToken_);
}

void ZombieManager::OnSurvivalOver() {
    over_ = true;
    CancelInvoke(kSpawnInvoke);
}

void ZombieManager::OnSurvivalRestarted(double start) {
    over_ = false;
    zstarttime = start;
    if (!IsMaster()) return;  // the master's "WaveChangedR" sets the wave here
    auto* net = engine::GetNetwork(context());
    // The map as it was at the start: no zombies left standing, waves from the first.
    std::vector<engine::GameObject*> mine;
    for (const auto& z : GetZombieRoster(context()).zombies)
        if (BotController* b = z.get()) {
            auto* v = b->GetComponent<engine::NetworkView>();
            if (v && v->isMine()) mine.push_back(&b->gameObject());
        }
    // The objects were gathered first so that nothing is destroyed while the roster is being
    // walked. net needs no test here: IsMaster() returned true, which requires a network service.
    for (engine::GameObject* go : mine) net->Destroy(go);
    net::PropertyUpdate update;
    update.set = {{kZStartTimeKey, net::Value(start)}};
    net->client().SetRoomProperties(update);
    engine::NetworkView* v = view();
    // The call to all members covers this one too, so SetWave runs directly only when there is no
    // view, the view has no id or the call reports failure.
    if (!(v && v->viewID() != 0 && v->RPC(kWaveChangedR, net::RpcTarget::All, 0))) SetWave(0);
    // Before the first started Update there is nothing to resume; StartAsMaster will begin the
    // spawning there.
    if (started_) StartSpawning();
}

void ZombieManager::StartAsMaster() {
    auto* net = engine::GetNetwork(context());
    currentSpawnChances = CurrentWave().spawnChances;
    StartSpawning();
    zstarttime = net->ServerTime();
    net::PropertyUpdate update;
    update.set = {{kZStartTimeKey, net::Value(*zstarttime)}};
    net->client().SetRoomProperties(update);
    double written = 0;
    const net::Value* v = net->client().RoomProperty(kZStartTimeKey);
    if (v) v->AsNumber(written);
    context().log().Info("totalTime  =  {}", written);
}

void ZombieManager::ReadStartTime() {
    auto* net = engine::GetNetwork(context());
    const net::Value* v = net ? net->client().RoomProperty(kZStartTimeKey) : nullptr;
    double t = 0;
    // A missing, non-numeric or non-finite property leaves zstarttime as it was, so Update asks
    // again on its next pass.
    if (v && v->AsNumber(t) && std::isfinite(t)) zstarttime = t;
}

void ZombieManager::StartSpawning() {
    // Cancelling first keeps a single schedule running when this is called again, as after a
    // restart. The period is read once, here, from the current wave.
    CancelInvoke(kSpawnInvoke);
    InvokeRepeating(kSpawnInvoke, 1, ZombieSpawnPeriod(), [this] { CreateZombie(); });
}

void ZombieManager::OnMasterClientSwitched() {
    // Runs on every member, so one that has just lost the role stops spawning before the role is
    // checked.
    CancelInvoke(kSpawnInvoke);
    if (!started_ || over_ || !IsMaster()) return;
    // A start time this member never read: the room may have it by now; failing that the waves
    // begin again from here rather than never.
    if (!zstarttime) ReadStartTime();
    if (!zstarttime) {
        StartAsMaster();
        return;
    }
    StartSpawning();
}

void ZombieManager::Update() {
    auto* net = engine::GetNetwork(context());
    if (!net || !net->client().InRoom()) return;
    const double now = net->ServerTime();
    if (!started_) {
        if (now < 0.0001) return;  // the shared clock is not there yet
        started_ = true;
        // If the survival is already over, the master takes the other branch too and starts no
        // spawning; OnSurvivalRestarted does that later, as started_ is set by then.
        if (IsMaster() && !over_) StartAsMaster();
        else {
            context().log().Info("zstarttime  =  {}", zstarttime.value_or(0));
            ReadStartTime();
        }
        return;
    }
    if (!zstarttime) {
        ReadStartTime();  // the master may write it after this member started
        return;
    }
    if (!IsMaster() || over_) return;
    const int next = NextWaveIndex(now - *zstarttime, waves, currentWave);
    if (next != currentWave) {
        engine::NetworkView* v = view();
        if (!(v && v->viewID() != 0 && v->RPC(kWaveChangedR, net::RpcTarget::All, next))) SetWave(next);
    }
}

void ZombieManager::WaveChangedR(int wave, const engine::RpcInfo& info) {
    if (!info.senderIsMaster) {
        context().log().Warn("zombies: \"WaveChangedR\" from actor {} who is not the master dropped", info.sender);
        return;
    }
    SetWave(wave);
}

void ZombieManager::SetWave(int wave) {
    const int last = std::max(0, static_cast<int>(waves.size()) - 1);
    currentWave = std::clamp(wave, 0, last);
    currentSpawnChances = CurrentWave().spawnChances;
    // Raised after the index and the weights are stored, so subscribers that read them see the new
    // wave. It is raised even when the wave is unchanged, as on a restart during wave 0.
    WaveChanged().Raise(currentWave);
    context().log().Info("wave = {}", currentWave);
}

void ZombieManager::CreateZombie() {
    engine::Context& ctx = context();
    // Stops above the limit, not at it: with 20 zombies present one more is created, with 21 the
    // step is skipped until a later invoke.
    if (GetZombieRoster(ctx).InvZombieCount() > kMaxZombies) return;
    ArenaScript* arena = ArenaScript::instance();
    if (!arena || arena->ZombieSpawnPoints.empty() || zombieTemplates.empty()) return;
    const auto& points = arena->ZombieSpawnPoints;
    engine::Transform* point = points[static_cast<size_t>(ctx.random().Range(0, static_cast<int>(points.size())))].get();
    if (!point) return;
    engine::Vector3 pos = point->position();
    engine::RaycastHit hit;
    // The ray starts 5 above the point and reaches 250 down, so a point set slightly under or
    // above the floor still puts the zombie on the ground. If nothing is hit, the point's own
    // position is used.
    if (engine::GetPhysics(ctx).Raycast(pos + engine::Vector3{0, 5, 0}, engine::Vector3::down(), hit, 250))
        pos = hit.point;
    const float v = ctx.random().value();
    const int k = PickKindIndex(v, currentSpawnChances, static_cast<int>(zombieTemplates.size()));
    ctx.log().Info("RandomVal = {}zombieIndex {}", v, k);
    auto* net = engine::GetNetwork(ctx);
    if (!net) return;
    net->Instantiate(zombieTemplates[static_cast<size_t>(k)], pos, engine::Quaternion::identity());
}

}  // namespace game::zombies
