#pragma once
// The character of every player: one networked object per player, owned by the member that
// created it. This is the start of it: creation from the seven instantiation values, naming,
// the match controller's bookkeeping, pause mode, frags and the late joiner's state message.
// Movement, the state stream and its replay join with the character's own work.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Sequence.h"
#include "engine/network/Rpc.h"
#include "game/core/GameTypes.h"

namespace engine { class NetworkView; }

namespace game {

struct PlayerInfo {
    std::string name = "Player";
    float hitPoints = 0;
    int max_hp = 70;
};

// The seven values a character is created with, read defensively: they come from a peer.
struct CharacterLoadout {
    std::string skinId, hatId, shoesId, eyesId, smileId;
    std::string playerName = "Player";
    TeamID team = TeamID::None;
};
CharacterLoadout ReadInstantiationData(const net::ValueArray& data);

class CharacterMotor : public engine::Component, public engine::RpcReceiver {
public:
    CharacterMotor();

    PlayerInfo playerInfo;
    TeamID myTeam = TeamID::None;
    int FragsCount = 0;
    bool isInPauseMode = false;
    bool isInCar = false;
    int mySittingCarViewId = -1;
    CharacterLoadout loadout;

    bool isMine() const;
    bool isClone() const { return isClone_; }
    engine::NetworkView* view() const;

    void EnterPauseMode();
    void OutFromPauseMode();
    void ResetOnPlayAgain();
    void IncreaseFragsCount();
    void OnNewPlayerJoined(engine::NetworkView* newPlayer);
    // This character died on a member that does not own it: credit the killer, unless the two
    // are team mates (an unteamed side always counts).
    void CreditKiller(int killerViewId);
    void Respawn();

    // Calls
    void EnterPauseModeRPC();
    void OutFromPauseModeRPC();
    void UpdateFragsCountRPC(int count);
    void UpdStateOnNew(float newHP, int frags, int myCurrentSittingCar, bool isMainDriver, std::string myGun);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Sequence StartSequenceSteps();
    void ApplyInstantiationData();
    bool isClone_ = false;
    bool reported_ = false;
};

}  // namespace game
