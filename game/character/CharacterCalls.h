#pragma once
// The character's remote calls: one name each, used where the handler is registered and
// wherever the call is sent. Peers see the same names and argument types.
#include "engine/network/Rpc.h"

namespace game {

// Movement and the newcomer's catch-up (owner only).
inline constexpr engine::RpcName kUpdStateOnNew{"UpdStateOnNew"};  // float hp, int frags, int seatViewId, bool mainDriver, string gun

// Health, death, respawn and frags. Damage comes from anyone; the rest from the owner only.
inline constexpr engine::RpcName kDamageRPC{"DamageRPC"};                      // float dmg, int fromWhom
inline constexpr engine::RpcName kUpdateHP{"UpdateHP"};                        // float hp
inline constexpr engine::RpcName kUpdateFragsCountRPC{"UpdateFragsCountRPC"};  // int count
inline constexpr engine::RpcName kRespawnRPC{"RespawnRPC"};
inline constexpr engine::RpcName kEnterPauseModeRPC{"EnterPauseModeRPC"};
inline constexpr engine::RpcName kOutFromPauseModeRPC{"OutFromPauseModeRPC"};

// Animation triggers (owner only, to the others).
inline constexpr engine::RpcName kJumpRPC{"JumpRPC"};
inline constexpr engine::RpcName kOnStartFlyingOnJetpackRPC{"OnStartFlyingOnJetpackRPC"};
inline constexpr engine::RpcName kOnGroundRPC{"OnGroundRPC"};
inline constexpr engine::RpcName kReloadR{"ReloadR"};

// Actions (owner only): the jetpack to the others, the grenade to all.
inline constexpr engine::RpcName kOnStartJetFlyingRPC{"OnStartJetFlyingRPC"};
inline constexpr engine::RpcName kOnStopJetFlyingRPC{"OnStopJetFlyingRPC"};
inline constexpr engine::RpcName kThrowGrenadeRPC{"ThrowGrenadeRPC"};
inline constexpr engine::RpcName kThrowGrenadeEvR{"ThrowGrenadeEvR"};  // vector pos, vector dir
// Shooting (owner only) and the weapon choice (owner only, to all).
inline constexpr engine::RpcName kStartShootRPC{"StartShootRPC"};      // float holdStrength, to others
inline constexpr engine::RpcName kStopShootingRPC{"StopShootingRPC"};  // to others
inline constexpr engine::RpcName kPushBulletRPC{"PushBulletRPC"};      // Vector3 pos, Vector3 rot, float t
inline constexpr engine::RpcName kThrowBulletRPC{"ThrowBulletRPC"};    // Vector3 pos, Vector3 rot, float strength
inline constexpr engine::RpcName kCreateWeaponRPC{"CreateWeaponRPC"};  // string weaponId

}  // namespace game
