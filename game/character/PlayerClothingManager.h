#pragma once
// A character's look: a body (the skin) and four worn items (hat, shoes, eyes, smile), each a
// copy of a catalog template on a fixed pivot of the rig. It keeps the look in step with the
// character: the owner in first person does not see its own head, a closed vehicle and death hide
// the character, a respawn shows it again. The shop's preview character uses it too.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "game/character/PlayerGhost.h"
#include "game/catalog/Catalog.h"

namespace engine { class Context; class GameObject; class Material; class NetworkView; class Transform; }

namespace game {

class CharacterMotor;
enum class VehicleType : int;

// The bitten face that zombie bites and clips can put on.
inline constexpr const char* kBittedSmileTemplate = "BittedSmile";
inline constexpr const char* kBittedEyesTemplate = "BittedEyes";

// How a ball body gets the material of a skin picture, one per context: the wardrobe's looks
// fill it in when they register (they paint the pictures); unset, a ball body keeps its own.
struct SkinPainter {
    std::function<std::shared_ptr<engine::Material>(engine::Context&, const std::string& texture)> material;
};

// What a skin is: catalog data, plus the ball body model a `Ball` skin puts on.
struct SkinInfo {
    std::string texture;          // the ball body's picture
    bool canWearEyes = true;
    bool canWearSmile = true;
    bool canWearHat = true;
    game::MeshType meshType = game::MeshType::Ball;
    std::string MeshSkin;         // template of the ball body model; empty when there is none
    std::string templateName;     // the skin object itself (a Mesh skin's body)

    static SkinInfo From(const SkinData& data);
};

// On every skin object of the catalog.
class Skin : public engine::Component, public SkinInfo {
public:
    using MeshType = game::MeshType;
};

class PlayerClothingManager : public engine::Component, public IWornItems {
public:
    // The body copy's squeeze: a little flatter front to back.
    static constexpr float kBodyDepth = 0.88f;

    // ---- template settings
    engine::Ref<engine::Transform> hatPivot, gunPivot;
    engine::Ref<engine::Transform> shoesPivots[2];  // left, right
    engine::Ref<engine::Transform> eyesPivot, smilePivot;
    engine::Ref<engine::GameObject> armsContainer;
    engine::Ref<engine::GameObject> jetpack;
    engine::Ref<engine::Transform> bodyContainer;
    engine::Ref<engine::Transform> leftGlovePivot, rightGlovePivot;
    std::string BittedSmileTemplate, BittedEyesTemplate;

    // ---- worn copies
    engine::Ref<engine::GameObject> ShoesLeft, ShoesRight;
    engine::Ref<engine::GameObject> Hat;

    // IWornItems: what a ghost copies at a death.
    engine::GameObject* WornHat() const override { return Hat.get(); }
    engine::GameObject* WornLeftShoe() const override { return ShoesLeft.get(); }
    engine::GameObject* WornRightShoe() const override { return ShoesRight.get(); }

    // ---- operations (the character at start; the shop preview at any time)
    void ApplySkin(const std::string& skinId);
    void WearHat(const std::string& hatId);
    void WearShoes(const std::string& index);
    void WearEyes(const std::string& hatId);
    void WearSmile(const std::string& hatId);
    void ShowHat(bool show);
    void ShowHead(bool show);
    // The preview's weapon: a bare model of the catalog weapon's template at gunPivot (none while
    // no such template is registered).
    void WearWeapons(const std::string& weaponId);
    void ApplyBittedSmileAndEyes();
    void UndoBittedSmileAndEyes();

    // ---- reactions (subscribed to the character's events; public for the vehicles to come)
    void OnPlayerCrashed();
    void OnPlayerRespawned();
    void OnSitCar(VehicleType type);
    void OnLeaveCar(VehicleType type);
    void OnFPSCameraEnabled();
    void OnTPSCameraEnabled();

    // ---- queries
    const std::optional<SkinInfo>& currentSkin() const { return currentSkin_; }
    engine::GameObject* Eyes() const { return eyes_.get(); }
    engine::GameObject* Smile() const { return smile_.get(); }
    engine::GameObject* skinBody() const { return skinBody_.get(); }
    engine::GameObject* BittedSmile() const { return bittedSmile_.get(); }
    engine::GameObject* BittedEyes() const { return bittedEyes_.get(); }
    engine::GameObject* currentWeapon() const { return currentWeapon_.get(); }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    // A copy of template `name` on `pivot`, or null when either is missing.
    engine::GameObject* WearCopy(const std::string& name, engine::Transform* pivot);
    void Replace(engine::Ref<engine::GameObject>& slot, engine::GameObject* with);
    // Shows or hides a worn part; a part the skin cannot wear stays hidden.
    void Show(engine::GameObject* part, bool show, bool allowed = true);
    // Everything the death, respawn and vehicle reactions switch (the hat per `hat`).
    void ShowAll(bool show, bool hat);
    bool IsOwnerInFirstPerson() const;
    bool CanWearHat() const { return !currentSkin_ || currentSkin_->canWearHat; }
    bool CanWearEyes() const { return !currentSkin_ || currentSkin_->canWearEyes; }
    bool CanWearSmile() const { return !currentSkin_ || currentSkin_->canWearSmile; }

    std::optional<SkinInfo> currentSkin_;
    engine::Ref<engine::GameObject> eyes_, smile_, skinBody_, currentWeapon_;
    engine::Ref<engine::GameObject> bittedSmile_, bittedEyes_;
    engine::Ref<engine::NetworkView> netView;
    engine::Ref<CharacterMotor> motor_;
    bool owner_ = false;
    engine::EventToken crashed_, respawned_, sitCar_, leaveCar_, fpsOn_, tpsOn_;
    bool subscribed_ = false, camerasSubscribed_ = false;
};

}  // namespace game
