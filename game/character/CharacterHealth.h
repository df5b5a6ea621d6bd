#pragma once
// The character's health, beside its CharacterMotor on the same object: hit points that only the
// owner writes, the death step on every copy, the killer camera and the ghost, respawn, frags,
// the pause state, and the calls that carry them. The motor keeps the operations other code
// names on the character (ApplyDamage, Respawn, IncreaseFragsCount, ...) and hands them here;
// the hit points stay in the motor's playerInfo with the name, as peers send them.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"
#include "engine/core/Vector3.h"
#include "engine/network/Rpc.h"
#include "game/core/FloorTrigger.h"

namespace engine {
class NetworkView;
}

namespace game {

class CharacterMotor;

class CharacterHealth : public engine::Component, public engine::RpcReceiver, public IKillFloorReceiver {
public:
    static constexpr float kKillerCameraDelay = 0.505952f;
    // A bot comes back this long after its death, when a person's continue button unlocks.
    static constexpr float kBotRespawnDelay = 4;
    static constexpr float kRespawnHealDelay = 0.5f;

    CharacterHealth();

    int FragsCount = 0;
    int DeathsCount = 0;  // deaths this copy has seen
    int DeathsByCharacters = 0;  // of those, the ones another character caused (no falls)
    int lastKillerId = 0;
    int lastDamagedMeViewId = 0;  // the source of the last damage call; 0 again at respawn
    bool isInPauseMode = false;
    bool seatedOnMotorbike = false;  // set by the vehicle entry step: a rider there can be hurt
    std::string ghostTemplate = "PlayerGhost";

    CharacterMotor* motor() const { return motor_.get(); }
    bool IsAlive() const;
    bool isRespawning() const;
    // The character whose view is lastKillerId, or none.
    CharacterMotor* LastKiller() const;

    // Damage from any member travels as "DamageRPC"; only the owner heals.
    void ApplyDamage(float val, int fromWhom);
    void ApplyHeal(float val);
    void AddExp(int exp);
    void IncreaseFragsCount();
    void ResetOnPlayAgain();
    void Respawn();
    void EnterPauseMode();
    void OutFromPauseMode();
    // This character died on a member that does not own it: credit the killer, unless the two
    // are team mates (an unteamed side always counts).
    void CreditKiller(int killerViewId);
    // Shows the owner's hit points on its bar (at the start and after every change).
    void ShowOwnHP();
    // IKillFloorReceiver: below the map the owner's copy dies by falling, with no killer; the
    // other copies follow its calls.
    void OnFellOnKillFloor() override;

    // Calls, applied as received (the owner-only ones check the sender before they get here).
    void DamageRPC(float dmg, int fromWhom);
    void UpdateHP(float newHP);
    void RespawnRPC();
    void UpdateFragsCountRPC(int count);
    void EnterPauseModeRPC();
    void OutFromPauseModeRPC();

protected:
    void Awake() override;

private:
    engine::NetworkView* view() const;
    bool isMine() const;
    int ViewId() const;
    bool SentByOwner(const engine::RpcInfo& info, engine::RpcName call) const;
    void DamageStep(float dmg, int fromWhom);
    void DeathStep();
    void SpawnGhost();
    void SetColliderOn(bool on);
    std::vector<engine::Vector3> OthersPositions() const;  // the other characters, for a free respawn point
    engine::Sequence DeathSequence(int life);
    engine::Sequence RespawnSequence();
    void UpdateHPFrom(float newHP, const engine::RpcInfo& info);
    void UpdateFragsCountFrom(int count, const engine::RpcInfo& info);
    void RespawnFrom(const engine::RpcInfo& info);
    void EnterPauseModeFrom(const engine::RpcInfo& info);
    void OutFromPauseModeFrom(const engine::RpcInfo& info);

    engine::Ref<CharacterMotor> motor_;
    engine::SequenceHandle respawnSequence_;
    int life_ = 0;  // counts respawns, so a death's late steps skip a life that began since
};

}  // namespace game
