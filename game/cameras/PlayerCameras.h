#pragma once
// The on-foot cameras of the local player. The scene's main camera carries every camera
// component; exactly one is switched on at a time and CarOrPlayerSwitcher does the switching.
//   FPSCamera     sits at the character's FPSCameraPosition; the look drag turns the character
//                 and pitches its arms (70 degrees either way), with a sniper zoom.
//   TPSCamera     over-the-shoulder orbit on two created pivots, pulled in by walls; its view
//                 direction becomes the character's aim point every frame.
//   KillerCamera  looks at the killer from the side after the local player dies.
//   MiniMapCamera looks down on a target from `height` above.
// Both on-foot cameras work out where the local player's shots go (PlayerAim) every frame.
#include <cstdint>
#include <optional>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/core/Event.h"
#include "engine/core/Layers.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/core/Ray.h"
#include "game/match/GameController.h"

namespace engine { class Camera; class Context; class GameObject; class Transform; }

namespace game {

class CharacterMotor;
enum class VehicleType : int;

// The per-frame look delta (screen pixels) that the controls hand to the cameras. A delta counts
// only in the frame it was written, so controls that stop writing (destroyed, a lost finger) can
// never leave the view turning.
struct LookInput {
    static void Set(engine::Context& ctx, engine::Vector2 mouseDelta);
    static engine::Vector2 Read(engine::Context& ctx);

    engine::Vector2 mouseDelta;
    int64_t frame = -1;
};

// Where the local player aims, for the weapon set and the aim mark of the game window.
struct PlayerAim {
    static constexpr float kRayLength = 300;     // how far the aim ray reaches
    static constexpr float kMissDistance = 60;   // where shots go when it hits nothing
    static constexpr engine::Color kNormalColor{0.8f, 0.8f, 0.8f, 1};
    static constexpr engine::Color kTargetColor{0.8f, 0, 0, 1};

    static PlayerAim& Of(engine::Context& ctx);

    engine::Vector3 bulletTargetPoint;
    engine::Color aimMarkColor = kNormalColor;
    // Screen position of the aim mark in pixels from the bottom-left; negative x means the
    // screen centre (until the game window places its mark).
    engine::Vector2 aimScreenPoint{-1, -1};
};

class BaseCamera : public engine::Component {
public:
    virtual void Enable() {}
    virtual void Disable() {}
    virtual void SetTarget(engine::Transform* /*target*/) {}
    virtual void EnterSniperMode() {}

    engine::Camera* camera() const;

protected:
    void Awake() override;

    engine::Ref<engine::Camera> cam;
    float screenW = 1.0f / 1280;  // 1 / screen width in pixels
    float screenH = 1.0f / 720;   // 1 / screen height in pixels
};

class BasePlayerCamera : public BaseCamera {
public:
    engine::LayerMask bulletsTargetLayerMask = engine::LayerMask::Everything();

    CharacterMotor* player() const;
    bool hasAimTarget() const { return hasTarget; }

    // The shared aim step: the ray from the aim mark, the shot point, the aim mark's colour.
    virtual void UpdateBulletPoint();

protected:
    // The shared start waits frame by frame until this holds: the match controller, its local
    // character and the game window exist (ourPlayer is then the local character).
    bool TakeLocalPlayer();
    engine::Vector2 LookDelta();

    engine::Ref<CharacterMotor> ourPlayer;
    engine::Ray ray;
    engine::RaycastHit hitinfo;
    engine::Ref<CharacterMotor> bufHitPlayer;
    bool hasTarget = false;
};

class FPSCamera : public BasePlayerCamera {
public:
    static constexpr float kNearClip = 0.17f;
    static constexpr float kYawPixelsFactor = 350;   // degrees per screen width
    static constexpr float kPitchPixelsFactor = 260;  // degrees per screen height
    static constexpr float kPitchLimit = 70;          // the arms' pitch either way, degrees

    static FPSCamera* instance();
    // Raised by Enable() and Disable() (the appearance hides the head in first person).
    static engine::Event<>& Enabled();
    static engine::Event<>& Disabled();

    engine::Vector3 CameraPosition;  // a setting nothing reads
    bool isInSniperMode = false;
    float normalSmoothTime = 0.1f;
    float sniperSmoothTime = 0.1f;

    void Enable() override;
    void Disable() override;
    void EnterSniperMode() override;
    // Runs every time it is switched on, and when a character leaves the pause state on foot.
    void OnSwitchedOn();

    float fieldOfView() const;
    float sensitivity() const { return sencitivity; }

protected:
    void Start() override;
    void OnEnable() override { OnSwitchedOn(); }
    void LateUpdate() override;
    void OnDestroy() override;

private:
    engine::Sequence StartSteps();
    void PlaceAtEyes();
    void OnMatchFinished();

    float smoothTime = 0.1f;
    float sencitivity = 0.65f;
    float normalFieldOfView = 65;
    float sniperFieldOfView = 20;
    float normalSencitivity = 0.65f;
    float sniperSencitivity = 0.25f;
    engine::Vector2 mouseDelta, mouseDeltaVel;
    float XAngle = 0;
    engine::Vector3 bufArmEulers;
    engine::Vector2 anglesDelta;
    engine::EventToken matchFinishedToken_;
    engine::EventToken backFromPauseToken_;
};

class TPSCamera : public BasePlayerCamera {
public:
    static constexpr float kFieldOfView = 60;
    static constexpr float kNearClip = 0.3f;
    static constexpr float kMinNearClip = 0.05f;
    static constexpr float kAimPointDistance = 10;
    static constexpr float kShoulderRayStart = 0.41f;
    static constexpr float kShoulderHitShare = 0.8f;
    static constexpr float kMoveOutTime = 0.3f;
    static constexpr float kMoveInTime = 0.1f;

    static TPSCamera* instance();
    static engine::Event<>& Enabled();

    engine::Ref<engine::Transform> pivotParent, pivot;
    engine::LayerMask obstaclesLayerCast = engine::LayerMask::Everything();
    float normalDistanceFromPivotToCamera = 2.13f;
    float pivotShoulderLength = 0.9f;
    float maxTopAng = 75;
    float maxBottompAng = -85;
    float camDistanceSpeed = 2.99f;

    float CameraPivotShoulderLength() const { return pivotShoulderLength; }
    void SetCameraPivotShoulderLength(float v);
    float CameraDistance() const { return normalDistanceFromPivotToCamera; }
    void SetCameraDistance(float d) { normalDistanceFromPivotToCamera = d; }

    void Enable() override;
    void Disable() override;
    void UpdateBulletPoint() override;
    // Swings the orbit round to this yaw (degrees) the short way, as a drag of the look finger
    // would: the headless hunt turns the view with the character it turns.
    void TurnTo(float yaw);

    float yaw() const { return angX; }
    float pitch() const { return angY; }
    float closest() const { return closestDistance; }
    bool ready() const { return ready_; }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    engine::Sequence StartSteps();

    float prevClosestDistance = 2.13f, currentClosestDistance = 2.13f;
    engine::Vector2 smallMouseDelta, bigMouseDelta, prevBigMouseDelta, bufSpeed;
    float angX = 0, angY = 0;
    float smoothTime2 = 0.025f;
    float sensitivityX = 1.38f;
    float distanceVel = 0, closestDistance = 2.13f;
    engine::Vector3 relVel;
    float w = 0.3f, h = 0.18f;
    bool ready_ = false;  // the start steps have built the pivots
};

class KillerCamera : public BaseCamera {
public:
    static constexpr float kSideOffset = 3;
    static constexpr float kHeight = 1.92f;
    static constexpr float kLookHeight = 1.47f;

    engine::Ref<engine::Transform> target;

    void SetTarget(engine::Transform* t) override { target = t; }
    void Enable() override;
    void Disable() override;

protected:
    void LateUpdate() override;
};

class MiniMapCamera : public engine::Component {
public:
    engine::Ref<engine::Transform> target;
    float height = 15;

protected:
    void LateUpdate() override;
};

// Holds every camera component of the main camera and switches between them. The vehicle
// cameras join with the vehicles; until then their slots stay empty.
class CarOrPlayerSwitcher : public engine::Component {
public:
    static CarOrPlayerSwitcher* instance();

    // Which on-foot camera comes on when the local character appears (scene data); unset: the
    // match controller's mode as the scene starts.
    std::optional<CameraMode> startMode;
    // Told whether the sniper overlay should show (the game window listens).
    engine::Event<bool> SniperModeChanged;

    bool IsFPSCamMode() const;
    void TottleCameras();
    void SwitchCameraToSniperMode();
    void ChangeCameraMode();
    void ActivateKillercamera(engine::Transform* target);
    void DisableKillerCamera();

    FPSCamera* fps() const { return fpsCam.get(); }
    TPSCamera* tps() const { return tpsCam.get(); }
    KillerCamera* killer() const { return killerCamera.get(); }
    BaseCamera* active() const { return activeCamera.get(); }

    // Looks the cameras up on `mainCamera`.
    void Bind(engine::GameObject& mainCamera);

    // The get-in button (and the E key): the local character enters the vehicle whose zone it
    // stands in; the get-out button leaves it. The cameras follow the seat's events, so a
    // crash or a death that puts the character out switches them back as well.
    void EnterCar();
    void GetOutFromCar();
    BaseCamera* car() const { return carCamera.get(); }
    BaseCamera* horse() const { return horseCamera.get(); }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Sequence StartSteps();
    void OnLocalPlayerCrashed(CharacterMotor*);

    engine::Ref<FPSCamera> fpsCam;
    engine::Ref<TPSCamera> tpsCam;
    engine::Ref<BaseCamera> carCamera, heliCamera, horseCamera, planeCamera;
    engine::Ref<KillerCamera> killerCamera;
    engine::Ref<BaseCamera> activeCamera, previousCamera;
    engine::Ref<CharacterMotor> crashSource_;
    engine::EventToken crashToken_;
    engine::EventToken killerViewToken_, killerViewEndToken_;
    engine::EventToken seatedToken_, leftToken_;
    void OnSeated(CharacterMotor* m, VehicleType type);
    void OnSeatedOnHorse(CharacterMotor* m);
    void OnLeft(CharacterMotor* m);
};

// Puts the player cameras on `mainCamera` (the FPS and TPS cameras, the killer camera) and a
// switch beside them. `startMode` picks the on-foot camera once the local character exists.
CarOrPlayerSwitcher* AddPlayerCameras(engine::Context& ctx, engine::GameObject& mainCamera,
                                      std::optional<CameraMode> startMode = std::nullopt);

}  // namespace game
