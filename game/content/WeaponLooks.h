#pragma once
// What a character's weapon looks like: the model in its hand that every member sees, and on the
// owner's member in first person a model of its own in front of the main camera. It follows the
// character's weapon events: the model of the current weapon, hidden while the weapon is, and on
// each shot a short muzzle flash and, for weapons that eject them, a spent shell; a flame weapon's
// fire burns from its nozzle while it shoots, and a swung weapon's model swings on each attack.
// The models are looks of data/looks (weapons.json), "WeaponModel_<weapon id>".
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"

namespace engine {
class Animator;
class GameObject;
class ParticleSystem;
class Transform;
}  // namespace engine

namespace game {

class CharacterMotor;
struct LookDef;

std::string WeaponModelTemplate(const std::string& weaponId);

class WeaponLooks : public engine::Component {
public:
    static constexpr float kFlashTime = 0.06f;  // seconds a muzzle flash shows
    static constexpr float kFlameReach = 5;     // metres, as far as the flame burns
    // A swing: out to kSwingAngles (Euler degrees from the model's rest) and back.
    static constexpr float kSwingOutTime = 0.11f;
    static constexpr float kSwingBackTime = 0.2f;
    static constexpr engine::Vector3 kSwingAngles{75, -35, -20};

    // Where the first-person model sits in the camera's space, and its size (the hand model is at
    // the rig's scale 1, the character at 0.5).
    engine::Vector3 firstPersonOffset{0.26f, -0.24f, 0.42f};
    float firstPersonScale = 0.42f;

    const std::string& weaponId() const { return weaponId_; }
    bool hidden() const { return hidden_; }
    engine::GameObject* handModel() const { return hand_.get(); }
    engine::GameObject* firstPersonModel() const { return firstPerson_.get(); }
    // A flash is showing at the muzzle of the model in view (kFlashTime after a shot).
    bool flashShowing() const;
    // Spent shells still in the air.
    int shellsFlying() const;
    // The flame of the model in view is burning (a flame weapon firing).
    bool flameBurning() const;
    // Degrees the model in view is turned from its rest (a swing under way).
    float swingAngle() const;

protected:
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    struct Model;
    void Show(const std::string& weaponId);
    void Fired(const std::string& weaponId);
    void AttackStarted();
    void StopFlames();
    void HookAnimator();
    void Place();
    engine::GameObject* Build(engine::Transform* parent, const LookDef* look);
    engine::GameObject* ModelInView() const;

    engine::Ref<CharacterMotor> motor_;
    engine::Ref<engine::Transform> pivot_;
    engine::Ref<engine::GameObject> hand_, firstPerson_;
    std::string weaponId_;
    const LookDef* look_ = nullptr;
    bool hidden_ = false;
    bool owner_ = false;
    float flashLeft_ = 0;
    float flameLeft_ = 0;  // seconds the flame burns on without another push
    bool melee_ = false;
    engine::EventToken changed_, fired_, hiddenToken_;
    bool subscribed_ = false;
    engine::Ref<engine::Animator> animator_;
    engine::EventToken attackToken_;
};

}  // namespace game
