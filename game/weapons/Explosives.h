#pragma once
// What every explosion shares (who is in reach of a blast, how it falls off, the push on
// bodies), and the explosive props: barrels and other objects that go off when shot.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"
#include "engine/network/Rpc.h"
#include "game/character/Health.h"

namespace engine { class Context; class GameObject; struct RpcInfo; }

namespace game {

struct BlastHit {
    IDamageReciver* receiver = nullptr;
    engine::GameObject* object = nullptr;  // the object that carries the receiver
    float distance = 0;                    // to the nearest point of its nearest collider
};

// Every damage receiver whose colliders the sphere reaches, once each however many colliders it
// has there, with its nearest distance. Receivers are read on the collider's own object.
std::vector<BlastHit> ReceiversInRadius(engine::Context& ctx, engine::Vector3 at, float radius);

// The whole damage anywhere within the radius, nothing beyond.
float BlastDamageAt(float damage, float radius, float distance);

// In the physics playground a blast throws every body in reach away from it: an impulse of
// `perMass` times the body's mass, once per body. Nothing in the other modes.
inline constexpr float kBlastPushPerMass = 25;
int PushBodiesInRadius(engine::Context& ctx, engine::Vector3 at, float radius, float perMass = kBlastPushPerMass);

inline constexpr engine::RpcName kExplodeRPC{"Explode"};

// A prop that blows up after enough damage. Each member counts its hit points itself; the first
// whose count reaches 0 tells everyone ("Explode"). Every copy shows the blast once, however
// often the call comes; the member that sent it hurts what stands around (so a barrel sets off
// the next one, a short moment later: a chain goes off in order and cannot recurse), crediting
// whoever set it off. The object's owner removes it 2 s later.
class ExplodableObject : public engine::Component, public engine::RpcReceiver, public IDestroyable {
public:
    static constexpr float kRemoveAfter = 2;
    static constexpr float kChainDelay = 0.15f;  // seconds from going off to hurting around it

    float _hp = 40;
    float blastRadius = 0;  // 0: the blast hurts nothing
    float blastDamage = 0;  // at the centre; half at the edge

    // Bad numbers (not finite, negative) from anybody are ignored.
    void ApplyDamage(float val, int fromWhom) override;
    void ApplyHeal(float val) override;
    bool exploded() const { return exploded_; }
    int lastAttacker() const { return lastAttacker_; }

    ExplodableObject();

private:
    void ExplodeRPC(const engine::RpcInfo& info);
    void Explode(bool hurtAround);
    void HurtAround();
    bool exploded_ = false;
    bool sending_ = false;  // inside our own "Explode": this member speaks for the blast
    int lastAttacker_ = 0;
};

// The explosive barrel ("explodableBarrel"), the ground mine ("groundMineItem") and the time
// bomb ("megaBombItem").
void RegisterExplosiveTemplates(engine::Context& ctx);
inline constexpr const char* kExplodableBarrelTemplate = "explodableBarrel";
inline constexpr const char* kGroundMineTemplate = "groundMineItem";
inline constexpr const char* kMegaBombTemplate = "megaBombItem";

}  // namespace game
