#pragma once
// The character of every player: one networked object per player, owned by the member that
// created it. The owner's copy moves a capsule from `moveNormalDir` with gravity and buffered
// jumps, turns towards the aim point and streams position, heading and arm pitch; every other
// member's copy buffers the 4 newest states and replays them 0.2 s behind the shared clock,
// never extrapolating. Also here: creation from the seven instantiation values, naming, the
// late joiner's state message, removal of duplicate and orphaned copies, the body following the
// arms, the blob shadow and the name-tag anchor. Health, death, respawn, frags and the pause
// state are the CharacterHealth beside it (CharacterHealth.h); the motor's operations of those
// names hand over to it, so callers keep talking to the character.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Layers.h"
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Sequence.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/network/NetworkStream.h"
#include "engine/network/Rpc.h"
#include "game/character/CharacterWeapons.h"
#include "game/character/Health.h"
#include "game/core/FloorTrigger.h"
#include "game/core/GameTypes.h"

namespace engine { class NetworkView; class CharacterController; class Transform; class GameObject; }

namespace game {

class CharacterAnimation;
class CharacterHealth;
class CharacterSeat;
class JetPack;
class PlayerClothingManager;

// The vehicle kinds, as the character's seat events and the vehicles name them.
enum class VehicleType : int { Car = 0, Moto = 1, Heli = 2, Plane = 3, Horse = 4 };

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
    // The optional eighth value, a dictionary: {"bot": true, "guns": [ids], "frags": n,
    // "deaths": n}. Only computer players carry it; the counts come along when a new master
    // takes a bot over. Older peers read seven values and ignore it.
    bool isBot = false;
    std::vector<std::string> botGuns;
    int carriedFrags = 0, carriedDeaths = 0;
};
// The eighth value for a bot (see CharacterLoadout).
net::Value BotInstantiationValue(const std::vector<std::string>& guns, int frags = 0, int deaths = 0);
CharacterLoadout ReadInstantiationData(const net::ValueArray& data);

// One received state: where and facing where the owner was, and when it was read here (the
// receiver's shared clock, so the replay delay counts from arrival).
struct BufferRecord {
    BufferRecord(engine::Vector3 p, float y, double t) : pos(p), yAng(y), time(t) {}
    engine::Vector3 pos;
    float yAng = 0;
    double time = 0;
};

// The state stream's wire form: whole centimetres in 16 bits, angles in 8-bit steps of 1.4118°.
int16_t EncodeStreamPosition(float v);
float DecodeStreamPosition(int16_t v);
uint8_t EncodeStreamAngle(float degrees);  // degrees in [0, 360)
float DecodeStreamAngle(uint8_t v);

class CharacterMotor : public engine::Component,
                       public engine::RpcReceiver,
                       public engine::IStreamObserver,
                       public engine::IAnimationEventReceiver,
                       public IDestroyable,
                       public IIShootableThrowable {
public:
    static constexpr float kTurnSpeed = 600;         // degrees per second
    static constexpr int kBufferedJumpChecks = 10;   // frames a pressed jump waits for the ground
    static constexpr size_t kMaxBufferedStates = 4;
    // The replay delay is the single-precision 0.2 widened, as every member computes it.
    static constexpr double kReplayDelay = static_cast<double>(0.2f);

    CharacterMotor();

    // ---- movement
    engine::Vector2 moveNormalDir;  // x sideways (right +), y forwards; the local controls write it
    float vertVelocity = 0;
    float gravity = 20;
    float jumpSpeed = 11;
    float MAX_NEGATIVE_SPEED_VALUE = 30;
    float timeInAir = 0;
    bool isJetFlying = false;

    // ---- match state
    PlayerInfo playerInfo;
    TeamID myTeam = TeamID::None;
    bool isNowShooting = false;
    bool isInCar = false;
    int mySittingCarViewId = -1;
    float survivalScore = 0;
    float lastAtGunPointTime = 0;
    CharacterLoadout loadout;
    engine::Vector3 spawnPosition;  // where this copy was created
    float spawnYaw = 0;             // and which way it faced then, degrees

    // Death and respawn are raised on every copy, damage on the owner's (with the source's view id).
    engine::Event<CharacterMotor*> PlayerCrashed;
    engine::Event<CharacterMotor*> PlayerRespawned;
    // Seated in / got out of a vehicle of this kind (every copy).
    engine::Event<VehicleType> PlayerSitCar;
    engine::Event<VehicleType> PlayerLeaveCar;
    engine::Event<CharacterMotor*, int> DamagedBySomeone;

    // ---- template settings
    engine::Ref<engine::CharacterController> characterController;
    engine::Ref<CharacterAnimation> characterAnimation;
    engine::Ref<PlayerClothingManager> playerClothingManager;  // looked up at creation
    engine::Ref<CharacterHealth> health;                       // added at creation when missing
    engine::Ref<engine::Transform> Arms;
    engine::Ref<engine::Transform> bodyContainer;
    engine::Ref<engine::Transform> FPSCameraPosition;
    engine::Ref<engine::Transform> hudPivot;
    engine::Ref<engine::Transform> grenagePivot;
    engine::Ref<JetPack> myJetPack;  // the jetpack sets itself here
    engine::Ref<engine::GameObject> shadowPlane;
    engine::LayerMask shadowPlaneLayers = engine::LayerMask::Everything();

    // ---- queries
    // Owned (simulated) by this member: the local player, or a bot this member runs.
    bool isMine() const;
    // A computer player (from its instantiation data, the same on every copy).
    bool isBot() const { return loadout.isBot; }
    // The one character the person at this device plays: cameras, controls, HUD follow it.
    bool isLocalPlayer() const { return isMine() && !isBot(); }
    bool isClone() const { return isClone_; }
    engine::NetworkView* view() const;
    int ViewId() const;
    bool IsAlive() const { return playerInfo.hitPoints > 0; }
    float HP() const { return playerInfo.hitPoints; }
    bool IsGrounded() const;
    bool CanJump() const { return IsGrounded(); }
    engine::Transform* HudPivot() const;
    // In the driver's seat of the vehicle this copy sits in.
    bool IsMainDriver() const;
    // The vehicle seat steps (CharacterSeat.h), or null.
    CharacterSeat* Seat() const;
    float GetActionID() const;
    float GetRunDir() const { return moveNormalDir.y >= 0 ? 1.0f : -1.0f; }
    float GetWeaponIndex() const;
    // The weapon set on this object, or null (a character without weapons ignores every shot call).
    CharacterWeapons* Weapons() const;
    const std::vector<BufferRecord>& bufferedPositions() const { return BufferedPositions; }
    bool isInRotatingState() const { return isInRotatingState_; }
    engine::Vector3 targetAndLookPoint() const { return TargetAndLookPoint; }
    // The shared clock (the networking service's, or this context's time outside a room).
    double SharedClock() const;

    // ---- operations
    void Jump();
    void SetTargetAndLookPoint(engine::Vector3 point);
    void SetSpineAngle(float spineAngle);
    // Absolute yaw gap to the aim point, in [0, 180].
    float HorizontalDeltaAngleToTarget() const;
    void OnNewPlayerJoined(engine::NetworkView* newPlayer);
    // The attack clip's shoot event, on every copy: the shown weapon pushes its shots.
    void PushBullet();
    void SelectNextWeapon(int sign);
    void SelectWeapon(const std::string& weaponId);
    // IShootable: the owner starts and stops its shot sequence and tells the others; a TPS shot
    // first turns the character to the aim point.
    void StartShoot(float holdStrength) override;
    void StopShooting() override;
    void PushBulletForRPC(engine::Vector3 pos, engine::Vector3 rot, float timeSinceGameStart) override;
    void ThrowBulletForRPC(engine::Vector3 pos, engine::Vector3 rot, float strength) override;
    // Shots pushed by this copy's weapon (the end-of-run summary counts the owner's).
    int shotsFired = 0;
    // The attack clip's melee event: on the owner only, the current weapon strikes.
    void ApplyMeleeAttack();
    // The grenade button (local character): turn towards the aim, every copy plays the throw.
    void ThrowGrenade();
    // The throw clip's release: the owner tells every member where the grenade leaves the hand.
    void ThrowGrenadeAnimEvent();
    // The jetpack's start and stop, run here and sent to the others.
    void OnStartJetFlying();
    void OnStopJetFlying();
    static constexpr float kGrenadeThrowStrength = 13;

    // The steps, public so tests can drive them on a chosen clock.
    void OwnerStep(float dt);
    void ReplayBufferedStates(double sharedClock);
    void AfterFrame();
    void WriteState(engine::NetworkStream& stream);
    void ReadState(engine::NetworkStream& stream, double sharedClock);

    // Calls
    // Applies a late joiner's view of this character (values checked: they come from a peer).
    void UpdStateOnNew(float newHP, int frags, int myCurrentSittingCar, bool isMainDriver, std::string myGun);

    // ---- health, death, respawn, frags and pause: handed to `health` (CharacterHealth.h)
    // IDestroyable: damage from any member travels as "DamageRPC"; only the owner heals.
    void ApplyDamage(float val, int fromWhom) override;
    void ApplyHeal(float val) override;
    void AddExp(int exp);
    void IncreaseFragsCount();
    void ResetOnPlayAgain();
    void Respawn();
    void EnterPauseMode();
    void OutFromPauseMode();
    // The character whose view is lastKillerId, or none.
    CharacterMotor* LastKiller() const;

    // engine::IStreamObserver
    void OnSerializeNetworkView(engine::NetworkStream& stream, const engine::StreamInfo& info) override;
    // engine::IAnimationEventReceiver
    void OnAnimationEvent(const std::string& name) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    engine::Sequence StartSequenceSteps();
    engine::Sequence BufferedJump();
    engine::Sequence TurnSequence(std::function<void()> onDone);
    void StartTurn(std::function<void()> onDone = {});
    void OnRunStart() { StartTurn(); }
    void ApplyInstantiationData();
    void DressFromLoadout();  // the appearance from `loadout`, in the order skin, hat, shoes, eyes, smile
    void StateTransitions();
    void VerticalSpeed(float dt);
    void Movement(float dt);
    void PlaceShadow();
    bool InNetworkedRoom() const;
    bool FirstPersonView() const;
    bool FromOwner(const engine::RpcInfo& info, engine::RpcName call) const;
    void StartShootEffect(float holdStrength);
    void StopShootingEffect();
    void StartShootRPC(float holdStrength, const engine::RpcInfo& info);
    void StopShootingRPC(const engine::RpcInfo& info);
    void PushBulletRPC(engine::Vector3 pos, engine::Vector3 rot, float t, const engine::RpcInfo& info);
    void ThrowBulletRPC(engine::Vector3 pos, engine::Vector3 rot, float strength, const engine::RpcInfo& info);
    void JetStartStep();
    void JetStopStep();
    void ThrowGrenadeStep();
    void ThrowGrenadeRPC(const engine::RpcInfo& info);
    void ThrowGrenadeEvR(engine::Vector3 pos, engine::Vector3 dir, const engine::RpcInfo& info);
    void OnStartJetFlyingRPC(const engine::RpcInfo& info);
    void OnStopJetFlyingRPC(const engine::RpcInfo& info);
    void UpdStateOnNewRPC(float newHP, int frags, int myCurrentSittingCar, bool isMainDriver, std::string myGun,
                          const engine::RpcInfo& info);

    float currentSpeed = 7;
    std::vector<BufferRecord> BufferedPositions;
    engine::Vector3 recivedPlayerPos;
    float recivedYRot = 0;
    float armsAngX = 0;
    float prevVelocityX = 0, prevVelocityY = 0;
    engine::Vector3 TargetAndLookPoint;
    bool isInRotatingState_ = false;
    bool isClone_ = false;
    bool reported_ = false;
    bool pendingShot_ = false;  // a TPS shot waiting for its turn
};

// Angles of Euler decompositions brought into [0, 360).
float WrapDegrees(float degrees);

}  // namespace game
