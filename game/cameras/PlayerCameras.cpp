/*
 * Provides the local player's views on foot and of a killer, and switches between these and the
 * vehicle cameras. The on-foot cameras wait for the local character, turn it or an orbit by the
 * frame's mouse movement, then cast a ray through the aim mark and pass the point it finds to the
 * weapons. CarOrPlayerSwitcher listens to seat, killer-view and crash events and turns camera
 * components off and on. They share the main camera's transform, so the on-foot and killer cameras
 * re-parent it when they come on. Current instances are kept in per-context statics, which
 * handlers check before acting.
 */
#include "game/cameras/PlayerCameras.h"

#include "game/cameras/CarCamera.h"
#include "game/cameras/HeliCamera.h"
#include "game/cameras/PlaneCamera.h"
#include "game/vehicles/PlaneController.h"
#include "game/cameras/HorseCamera.h"
#include "game/character/CharacterSeat.h"

#include <cmath>
#include <limits>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/core/Match.h"
#include "game/core/GameTypes.h"
#include "game/persistence/Prefs.h"
#include "game/weapons/Weapons.h"

namespace game {

namespace {

using engine::Vector2;
using engine::Vector3;

constexpr float kNoSpeedLimit = std::numeric_limits<float>::infinity();

// Holds the current instances for one context. A component clears its entry on destruction only if
// the entry still points to it, so a newer instance is not lost.
struct CameraStatics {
    engine::Ref<FPSCamera> fps;
    engine::Ref<TPSCamera> tps;
    engine::Ref<CarOrPlayerSwitcher> switcher;
    engine::Event<> fpsDisabled;
};

CameraStatics& S() { return CurrentContext().Static<CameraStatics>(); }

// Null until both the game controller and the character exist, which is why the start steps poll
// it once a frame.
CharacterMotor* LocalCharacter() {
    GameController* gc = GameController::instance();
    return gc ? gc->OurPlayer.get() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- shared state

void LookInput::Set(engine::Context& ctx, Vector2 mouseDelta) {
    LookInput& in = ctx.Static<LookInput>();
    in.mouseDelta = mouseDelta;
    in.frame = ctx.time().frameCount;
}

Vector2 LookInput::Read(engine::Context& ctx) {
    const LookInput* in = ctx.FindStatic<LookInput>();
    // Movement counts only in the frame it was set. A delta stored in frame 10 reads as zero in
    // frame 11, so the view stops turning when no new input arrives.
    if (!in || in->frame != ctx.time().frameCount) return {};
    // The cameras feed this into running sums and smoothing, where a single NaN or infinity would
    // stay for good.
    if (!std::isfinite(in->mouseDelta.x) || !std::isfinite(in->mouseDelta.y)) return {};
    return in->mouseDelta;
}

PlayerAim& PlayerAim::Of(engine::Context& ctx) { return ctx.Static<PlayerAim>(); }

// ---------------------------------------------------------------- BaseCamera

void BaseCamera::Awake() {
    engine::Camera* c = GetComponent<engine::Camera>();
    if (!c) c = engine::Camera::main(context());
    cam = c;
    const engine::Screen& screen = engine::Screen::Of(context());
    // Reciprocals turn mouse pixels into shares of the screen: at a width of 1920, a move of 192
    // pixels is 0.1. The lower bound of 1 keeps a zero-sized screen from dividing by zero.
    screenW = 1.0f / static_cast<float>(std::max(1, screen.width));
    screenH = 1.0f / static_cast<float>(std::max(1, screen.height));
}

engine::Camera* BaseCamera::camera() const { return cam.get(); }

// ---------------------------------------------------------------- BasePlayerCamera

CharacterMotor* BasePlayerCamera::player() const { return ourPlayer.get(); }

// Succeeds only when both the character and a match window exist; until then ourPlayer is left
// untouched and the caller tries again next frame.
bool BasePlayerCamera::TakeLocalPlayer() {
    CharacterMotor* me = LocalCharacter();
    if (!me || !CurrentMatchWindow(context())) return false;
    ourPlayer = me;
    return true;
}

Vector2 BasePlayerCamera::LookDelta() { return LookInput::Read(context()); }

// Casts from the camera through the aim mark, publishes the resulting point for the aim and the
// character's weapons, then updates the mark's colour. The point is written before the early
// returns, so weapons get a fresh one on a miss too.
void BasePlayerCamera::UpdateBulletPoint() {
    engine::Camera* c = cam.get();
    if (!c) return;
    PlayerAim& aim = PlayerAim::Of(context());
    Vector2 mark = aim.aimScreenPoint;
    // A negative x means no mark has been placed, and the middle of the render target is used:
    // (960, 540) on 1920 by 1080.
    if (mark.x < 0) mark = {c->targetWidth() * 0.5f, c->targetHeight() * 0.5f};
    ray = c->ScreenPointToRay(mark);
    const bool hit = engine::GetPhysics(context()).Raycast(ray, hitinfo, PlayerAim::kRayLength,
                                                          bulletsTargetLayerMask);
    // On a miss the weapons still need a direction, so the point is taken far out along the ray.
    aim.bulletTargetPoint = hit ? hitinfo.point : ray.origin + ray.direction * PlayerAim::kMissDistance;
    // The local character's weapons fire at what the aim mark covers.
    if (CharacterMotor* own = ourPlayer.get())
        if (auto* weapons = own->GetComponent<PlayerWeaponManager>()) weapons->bulletTargetPoint = aim.bulletTargetPoint;
    if (!hit) {
        // hasTarget guards the colour, so it is reset only when the mark leaves a target.
        if (hasTarget) {
            hasTarget = false;
            aim.aimMarkColor = PlayerAim::kNormalColor;
        }
        return;
    }
    engine::Transform* t = hitinfo.transform;
    if (!t || !t->gameObject().CompareTag("Player")) {
        if (hasTarget) {
            aim.aimMarkColor = PlayerAim::kNormalColor;
            hasTarget = false;
        }
        return;
    }
    CharacterMotor* other = t->gameObject().GetComponent<CharacterMotor>();
    bufHitPlayer = other;
    CharacterMotor* me = ourPlayer.get();
    // A team mate (or anybody outside team games, where every team is None) keeps the mark as it is.
    if (!other || other == me || (me && other->myTeam == me->myTeam)) return;
    hasTarget = true;
    aim.aimMarkColor = PlayerAim::kTargetColor;
}

// ---------------------------------------------------------------- FPSCamera

FPSCamera* FPSCamera::instance() { return S().fps.get(); }
engine::Event<>& FPSCamera::Enabled() { return GetCameraSwitches(CurrentContext()).fpsEnabled; }
engine::Event<>& FPSCamera::Disabled() { return S().fpsDisabled; }

float FPSCamera::fieldOfView() const {
    const engine::Camera* c = cam.get();
    return c ? c->fieldOfView : 0;
}

void FPSCamera::Start() { StartSequence(StartSteps()); }

// Waits with the component off until the local character is there, then registers this camera as
// the current one, hooks the events and finally calls Enable(). The sequence goes on stepping
// while the component is disabled, and it depends on that.
engine::Sequence FPSCamera::StartSteps() {
    SetEnabled(false);
    while (!TakeLocalPlayer()) co_await engine::NextFrame{};
    S().fps = this;
    matchFinishedToken_ = GameController::MatchFinidhed().Subscribe([this] { OnMatchFinished(); });
    // Returning from pause concerns this camera only if it is still the current one, the character
    // is the local one and the game is in first-person mode.
    backFromPauseToken_ = GetCharacterEvents(context()).BackFromPause.Subscribe([this](CharacterMotor* m) {
        const GameController* gc = GameController::instance();
        if (S().fps.get() == this && m && m->isLocalPlayer() && gc && gc->cameraMode == CameraMode::FPS) OnSwitchedOn();
    });
    PlaceAtEyes();
    // The weapon set joins later; the character is all that is needed here.
    while (!LocalCharacter()) co_await engine::NextFrame{};
    if (engine::Camera* c = cam.get()) {
        c->nearClipPlane = kNearClip;
        c->fieldOfView = normalFieldOfView;
    }
    smoothTime = normalSmoothTime;
    sencitivity = normalSencitivity;
    co_await engine::NextFrame{};
    Enable();
}

// Puts the camera exactly on the character's eye point, with no offset or rotation of its own.
// Without an eye point the transform stays where it is.
void FPSCamera::PlaceAtEyes() {
    CharacterMotor* me = ourPlayer.get();
    engine::Transform* eyes = me ? me->FPSCameraPosition.get() : nullptr;
    if (!eyes) return;
    transform().SetParent(eyes, false);
    transform().SetLocalPosition(Vector3::zero());
    transform().SetLocalRotation(engine::Quaternion::identity());
}

// Takes the shared transform back from whichever camera held it. isInSniperMode survives
// Disable(), so the field of view is chosen from it here; the event comes last, when listeners
// find the camera in place.
void FPSCamera::Enable() {
    SetEnabled(true);
    PlaceAtEyes();
    if (engine::Camera* c = cam.get()) {
        c->nearClipPlane = kNearClip;
        c->fieldOfView = isInSniperMode ? sniperFieldOfView : normalFieldOfView;
    }
    Enabled().Raise();
}

// Restores the clip plane, the mode and the eye position after a pause. Unlike Enable(), it
// neither changes the enabled state nor raises the event, and it leaves the local rotation alone.
void FPSCamera::OnSwitchedOn() {
    if (engine::Camera* c = cam.get()) c->nearClipPlane = kNearClip;
    GameController* gc = GameController::instance();
    CharacterMotor* me = ourPlayer.get();
    if (!gc || !me || !CurrentMatchWindow(context())) return;
    gc->cameraMode = CameraMode::FPS;
    if (engine::Transform* eyes = me->FPSCameraPosition.get()) {
        transform().SetParent(eyes, false);
        transform().SetLocalPosition(Vector3::zero());
    }
}

void FPSCamera::Disable() {
    SetEnabled(false);
    Disabled().Raise();
}

// Toggles rather than sets: a second call goes back to the normal view. Field of view, smoothing
// time and sensitivity have to change together, or the zoomed view would turn at the normal rate.
void FPSCamera::EnterSniperMode() {
    isInSniperMode = !isInSniperMode;
    if (engine::Camera* c = cam.get()) c->fieldOfView = isInSniperMode ? sniperFieldOfView : normalFieldOfView;
    smoothTime = isInSniperMode ? sniperSmoothTime : normalSmoothTime;
    sencitivity = isInSniperMode ? sniperSencitivity : normalSencitivity;
}

void FPSCamera::LateUpdate() {
    CharacterMotor* me = ourPlayer.get();
    if (!me) return;
    const float dt = context().time().deltaTime;
    const Vector2 look = LookDelta();
    mouseDelta = Vector2::SmoothDamp(mouseDelta, look, mouseDeltaVel, smoothTime, kNoSpeedLimit, dt);
    anglesDelta = {mouseDelta.x * screenW * kYawPixelsFactor, mouseDelta.y * screenH * kPitchPixelsFactor};
    // Yaw turns the whole character while pitch goes to the arms alone, so the body stays upright.
    me->transform().Rotate(Vector3::up(), sencitivity * anglesDelta.x);

    engine::Transform* arms = me->Arms.get();
    if (arms) {
        bufArmEulers = arms->localEulerAngles();
        float from = WrapDegrees(bufArmEulers.x);
        // Brings the angle into a range around zero so that it can be compared with limits on both
        // sides. A reading of 350 becomes -10, and a further 5 degrees up makes it -15.
        if (from > 180) from -= 360;
        XAngle = from - anglesDelta.y * sencitivity;
        // Seventy degrees up or down and no further. Held before the rotation is built: a flick
        // that passes straight up or down in one frame would otherwise come back from the Euler
        // decomposition as a small pitch with the arms turned round.
        if (XAngle < -kPitchLimit || XAngle > kPitchLimit) {
            // At the limit, the arms' yaw and roll come from the camera's local angles, which
            // PlaceAtEyes() set to zero, not from the arms' own reading.
            const Vector3 own = transform().localEulerAngles();
            XAngle = engine::Mathf::Clamp(XAngle, -kPitchLimit, kPitchLimit);
            arms->SetLocalEulerAngles({XAngle, own.y, own.z});
        } else {
            arms->SetLocalEulerAngles({XAngle, bufArmEulers.y, bufArmEulers.z});
        }
    }
    // Comes after the turn, so the aim ray uses this frame's view and not the last one's.
    UpdateBulletPoint();
}

void FPSCamera::OnMatchFinished() {
    GameController* gc = GameController::instance();
    if (!enabled() || !gc || gc->cameraMode != CameraMode::FPS) return;
    transform().SetParent(nullptr, true);  // the character is moved away; the view stays
}

void FPSCamera::OnDestroy() {
    GameController::MatchFinidhed().Unsubscribe(matchFinishedToken_);
    GetCharacterEvents(context()).BackFromPause.Unsubscribe(backFromPauseToken_);
    if (S().fps.get() == this) S().fps = nullptr;
}

// ---------------------------------------------------------------- TPSCamera

TPSCamera* TPSCamera::instance() { return S().tps.get(); }
engine::Event<>& TPSCamera::Enabled() { return GetCameraSwitches(CurrentContext()).tpsEnabled; }

// The first instance to wake keeps the entry; a later one does not replace it while it is set.
void TPSCamera::Awake() {
    BaseCamera::Awake();
    if (!S().tps) S().tps = this;
}

void TPSCamera::Start() { StartSequence(StartSteps()); }

// Builds the orbit rig on the first switch-on. The component is off meanwhile and turns itself on
// again at the end, so that LateUpdate() and the re-parenting in OnEnable() find finished pivots.
engine::Sequence TPSCamera::StartSteps() {
    SetEnabled(false);
    while (!TakeLocalPlayer()) co_await engine::NextFrame{};
    CharacterMotor* me = ourPlayer.get();
    if (!me) co_return;
    // Two levels split the work: the parent follows the character and carries the yaw, the child
    // carries the pitch and the shoulder offset.
    engine::GameObject* parentGo = context().CreateGameObject("TPSCameraPivots");
    engine::GameObject* pivotGo = context().CreateGameObject("pivot", &parentGo->transform());
    pivotParent = &parentGo->transform();
    pivot = &pivotGo->transform();
    pivotParent->SetPosition(me->transform().position());
    pivotParent->SetRotation(engine::Quaternion::Euler(0, me->transform().eulerAngles().y, 0));
    pivot->SetPosition(pivotParent->position() + pivotParent->right() * 1.8f + pivotParent->up() * 1.6f);
    pivot->SetLocalRotation(engine::Quaternion::identity());
    prevClosestDistance = currentClosestDistance = closestDistance = normalDistanceFromPivotToCamera;
    // Start the orbit where the character faces, so the first frame does not swing round.
    angX = pivotParent->eulerAngles().y;
    // Inverts the yaw formula of LateUpdate(). With a sensitivity of 2 and a screen 1000 wide, a
    // pixel is worth 0.72 degrees, so facing 90 degrees becomes a total of 125 pixels. A zero
    // scale would divide by zero and is skipped.
    if (sensitivityX * screenW != 0) bigMouseDelta.x = prevBigMouseDelta.x = angX / (sensitivityX * screenW * 360);
    co_await engine::NextFrame{};
    // The pivots can be destroyed during the frame just waited.
    if (!pivot || !pivotParent) co_return;
    pivotShoulderLength = pivot->localPosition().x;
    transform().SetParent(pivot.get(), true);
    pivotParent->SetParent(nullptr, true);
    pivotParent->SetLocalScale(Vector3::one());
    transform().SetPosition(pivot->position() - pivot->forward() * normalDistanceFromPivotToCamera);
    transform().LookAt(pivot->position());
    // Replaces the 1.8 used to place the pivot above with the 0.9 it rests at.
    SetCameraPivotShoulderLength(0.9f);
    ready_ = true;
    SetEnabled(true);
}

// Rebuilds the pivot's position from the parent's axis, its own unchanged height and the new
// sideways offset. The length is stored even without pivots.
void TPSCamera::SetCameraPivotShoulderLength(float v) {
    pivotShoulderLength = v;
    engine::Transform* p = pivot.get();
    engine::Transform* pp = pivotParent.get();
    if (!p || !pp) return;
    const Vector3 base = pp->position();
    p->SetPosition(Vector3{base.x, base.y + p->localPosition().y, base.z} + p->right() * v);
}

void TPSCamera::Enable() {
    SetEnabled(true);
    if (engine::Camera* c = cam.get()) {
        c->fieldOfView = kFieldOfView;
        c->nearClipPlane = kNearClip;
    }
    Enabled().Raise();
}

// Runs whichever way the component is switched on, including by its own start steps, so the game's
// mode follows it. First person may have left the transform at the eyes; it returns to the pivot
// in its world pose, and LateUpdate() eases it back from there.
void TPSCamera::OnEnable() {
    if (engine::Camera* c = cam.get()) c->nearClipPlane = kNearClip;
    if (GameController* gc = GameController::instance()) gc->cameraMode = CameraMode::TPS;
    if (engine::Transform* p = pivot.get()) transform().SetParent(p, true);
}

void TPSCamera::Disable() { SetEnabled(false); }

// Changes only the raw mouse total, so the smoothing in LateUpdate() swings the orbit round over
// the next frames. DeltaAngle picks the shorter way: from 350 to 10 the goal becomes 370, a turn
// of 20 degrees rather than 340 back.
void TPSCamera::TurnTo(float yaw) {
    const float scale = sensitivityX * screenW * 360;
    if (scale == 0 || !std::isfinite(yaw)) return;
    bigMouseDelta.x = (angX + engine::Mathf::DeltaAngle(angX, yaw)) / scale;
}

// Works from running totals: bigMouseDelta sums the raw movement, prevBigMouseDelta trails it
// smoothly, and both angles are computed afresh from the trailing total. The steps build on each
// other: orbit first, then the shoulder, then the camera distance, and the aim last.
void TPSCamera::LateUpdate() {
    CharacterMotor* me = ourPlayer.get();
    engine::Transform* p = pivot.get();
    engine::Transform* pp = pivotParent.get();
    if (!me || !p || !pp) return;
    const float dt = context().time().deltaTime;
    auto& physics = engine::GetPhysics(context());

    // 1-5: the look drag turns the orbit; the pitch stops at its limits.
    smallMouseDelta = LookDelta();
    pp->SetPosition(me->transform().position());
    bigMouseDelta.x += smallMouseDelta.x;
    const float localPitch = WrapDegrees(p->localEulerAngles().x);
    const bool lookingDown = p->forward().y <= 0;
    const bool atBottom = lookingDown && localPitch >= maxTopAng && smallMouseDelta.y < 0;
    // Local angles read from 0 to 360, so a negative limit is shifted to match: -40 is compared as
    // 320. Movement past a limit is not added to the total, otherwise it would pile up and have to
    // be undone before the view moved back.
    const bool atTop = !lookingDown && localPitch <= maxBottompAng + 360 && smallMouseDelta.y > 0;
    if (!atBottom && !atTop) bigMouseDelta.y += smallMouseDelta.y;
    prevBigMouseDelta = Vector2::SmoothDamp(prevBigMouseDelta, bigMouseDelta, bufSpeed, smoothTime2, kNoSpeedLimit, dt);
    angX = sensitivityX * prevBigMouseDelta.x * screenW * 360;
    const Vector3 pe = pp->eulerAngles();
    pp->SetEulerAngles({pe.x, angX, pe.z});
    // The minus sign makes upward mouse movement a negative pitch, which looks up. The clamp also
    // holds the angle when a single large movement carries the total past a limit.
    angY = engine::Mathf::Clamp(sensitivityX * screenW * prevBigMouseDelta.y * -360, maxBottompAng, maxTopAng);
    const Vector3 le = p->localEulerAngles();
    p->SetLocalEulerAngles({angY, le.y, le.z});
    // The camera has to face the pivot already here, because the corner of the view below is built
    // from its right and up axes.
    transform().LookAt(p->position());

    // 7: a wall at the right shoulder brings the pivot in towards the character's centre.
    const Vector3 ppPos = pp->position();
    // The point on the character's vertical axis at pivot height, from which the shoulder offset
    // is measured.
    const Vector3 centre{ppPos.x, ppPos.y + p->localPosition().y, ppPos.z};
    float length = pivotShoulderLength;
    engine::RaycastHit hit;
    // The ray runs sideways from near the centre. On a hit the pivot goes only a share of the way
    // to the wall, which keeps it on the character's side.
    if (pivotShoulderLength > 0 &&
        physics.Raycast(centre + p->right() * kShoulderRayStart, p->right(), hit, pivotShoulderLength, obstaclesLayerCast))
        length = kShoulderHitShare * (hit.point - centre).magnitude();
    p->SetPosition(centre + p->right() * length);

    // 8: a wall between the pivot and a corner of the view pulls the camera in.
    const Vector3 pivotPos = p->position();
    float wanted = normalDistanceFromPivotToCamera;
    // Testing a line to a corner, offset by w and h, notices a wall that would cut into the edge
    // of the picture while the middle is still clear.
    const Vector3 corner = pivotPos - p->forward() * normalDistanceFromPivotToCamera + transform().right() * w +
                           transform().up() * h;
    if (physics.Linecast(pivotPos, corner, hit, obstaclesLayerCast)) {
        const Vector3 back = transform().position() - pivotPos;
        const float len = back.magnitude();
        // The corner line runs at a slant, so the hit is projected onto the line from pivot to
        // camera: a hit 2 along and 0.3 aside counts as 2. A camera sitting on the pivot has no
        // direction to divide by and gets 0.
        const float dist = len > 1e-6f ? std::fabs(Vector3::Dot(hit.point - pivotPos, back / len)) : 0.0f;
        wanted = std::min(wanted, dist);
    }
    closestDistance = engine::Mathf::SmoothDamp(prevClosestDistance, wanted, distanceVel, camDistanceSpeed,
                                                kNoSpeedLimit, dt);
    prevClosestDistance = wanted;
    currentClosestDistance = wanted;

    // 9-10: out slowly, in quickly, so a wall never hides the character for long.
    const Vector3 targetPos = pivotPos - p->forward() * closestDistance;
    // Compares distances from the pivot to decide whether the camera is backing away or closing
    // in, which selects the smoothing time.
    const bool movingOut = (transform().position() - pivotPos).magnitude() < (targetPos - pivotPos).magnitude();
    transform().SetPosition(Vector3::SmoothDamp(transform().position(), targetPos, relVel,
                                                movingOut ? kMoveOutTime : kMoveInTime, kNoSpeedLimit, dt));
    if (engine::Camera* c = cam.get())
        c->nearClipPlane = engine::Mathf::Clamp(closestDistance * kNearClip / normalDistanceFromPivotToCamera,
                                                kMinNearClip, kNearClip);
    // The position has changed since the first LookAt, so the camera is aimed again before the ray
    // is cast.
    transform().LookAt(p->position());
    UpdateBulletPoint();
}

// Adds the character's pose to the shared aiming. Its look point lies a fixed distance straight
// ahead of the camera, independent of the ray's hit, so the pose does not jump as the mark passes
// over near and far things.
void TPSCamera::UpdateBulletPoint() {
    BasePlayerCamera::UpdateBulletPoint();
    CharacterMotor* me = ourPlayer.get();
    if (!me) return;
    me->SetTargetAndLookPoint(transform().position() + transform().forward() * kAimPointDistance);
    me->SetSpineAngle(transform().eulerAngles().x);
}

void TPSCamera::OnDestroy() {
    if (S().tps.get() == this) S().tps = nullptr;
    // The pivots are objects of their own, so they have to be destroyed explicitly; removing the
    // parent takes the child pivot along.
    if (engine::Transform* pp = pivotParent.get()) context().Destroy(&pp->gameObject());
}

// ---------------------------------------------------------------- KillerCamera, MiniMapCamera

void KillerCamera::Enable() {
    SetEnabled(true);
    // Detached in its present pose, so the view no longer moves with the eyes or pivot it hung on.
    transform().SetParent(nullptr, true);
}

void KillerCamera::Disable() {
    SetEnabled(false);
    target = nullptr;
}

void KillerCamera::LateUpdate() {
    // A destroyed killer reads as none: the camera keeps its last pose.
    engine::Transform* t = target.get();
    if (!t) return;
    const Vector3 at = t->position();
    // The side offset is along the world's x axis, not the killer's own, so the camera does not
    // swing round when the killer turns.
    transform().SetPosition(at - Vector3{kSideOffset, 0, 0} + Vector3{0, kHeight, 0});
    transform().LookAt(at + Vector3{0, kLookHeight, 0});
}

void MiniMapCamera::LateUpdate() {
    engine::Transform* t = target.get();
    if (!t) return;
    transform().SetPosition(t->position() + Vector3{0, height, 0});
    transform().LookAt(t->position());
}

// ---------------------------------------------------------------- CarOrPlayerSwitcher

CarOrPlayerSwitcher* CarOrPlayerSwitcher::instance() { return S().switcher.get(); }

// The newest switcher becomes the current one. The handlers compare themselves with that entry, so
// an older one that is still subscribed does nothing.
void CarOrPlayerSwitcher::Awake() {
    S().switcher = this;
    CharacterEvents& events = GetCharacterEvents(context());
    killerViewToken_ = events.KillerViewBegins.Subscribe([this](CharacterMotor* m, engine::Transform* killer) {
        if (S().switcher.get() == this && m && m->isLocalPlayer()) ActivateKillercamera(killer);
    });
    killerViewEndToken_ = events.KillerViewEnds.Subscribe([this](CharacterMotor* m) {
        if (S().switcher.get() == this && m && m->isLocalPlayer()) DisableKillerCamera();
    });
    SeatEvents& seat = GetSeatEvents(context());
    seatedToken_ = seat.seated.Subscribe([this](CharacterMotor* m, VehicleType type, bool) { OnSeated(m, type); });
    leftToken_ = seat.left.Subscribe([this](CharacterMotor* m, VehicleType) { OnLeft(m); });
    // AddPlayerCameras binds it at once; a switch placed by hand finds the main camera.
    if (!fpsCam)
        if (engine::Camera* main = engine::Camera::main(context())) Bind(main->gameObject());
}

// Looks up the cameras on one object. One that is missing stays null, and the switching code
// checks for that.
void CarOrPlayerSwitcher::Bind(engine::GameObject& mainCamera) {
    fpsCam = mainCamera.GetComponent<FPSCamera>();
    tpsCam = mainCamera.GetComponent<TPSCamera>();
    killerCamera = mainCamera.GetComponent<KillerCamera>();
    carCamera = mainCamera.GetComponent<CarCamera>();
    heliCamera = mainCamera.GetComponent<HeliCamera>();
    planeCamera = mainCamera.GetComponent<PlaneCamera>();
    horseCamera = mainCamera.GetComponent<HorseCamera>();
}

// Only passes the request to the character's seat. The view changes later, in OnSeated(), when the
// seat event arrives.
void CarOrPlayerSwitcher::EnterCar() {
    CharacterMotor* me = LocalCharacter();
    if (CharacterSeat* seat = me ? me->Seat() : nullptr) seat->OnEnterCar();
}

void CarOrPlayerSwitcher::GetOutFromCar() {
    CharacterMotor* me = LocalCharacter();
    if (CharacterSeat* seat = me ? me->Seat() : nullptr) seat->OnLeaveCar();
}

void CarOrPlayerSwitcher::OnSeated(CharacterMotor* m, VehicleType type) {
    if (S().switcher.get() != this || !m || !m->isLocalPlayer()) return;
    if (type == VehicleType::Horse) {
        OnSeatedOnHorse(m);
        return;
    }
    CharacterSeat* seat = m->Seat();
    IPlayerSittableVehicle* vehicle = seat ? seat->myCar() : nullptr;
    if (!vehicle) return;
    engine::GameObject& go = vehicle->VehicleObject();
    BaseCamera* next = nullptr;
    // The camera follows the vehicle's own transform unless a helicopter or plane controller
    // supplies a separate target.
    engine::Transform* target = &go.transform();
    if (type == VehicleType::Car || type == VehicleType::Moto) {
        next = carCamera.get();
    } else if (type == VehicleType::Heli) {
        next = heliCamera.get();
        if (auto* heli = go.GetComponent<HelicopterController>()) target = heli->CamTarget();
    } else if (type == VehicleType::Plane) {
        next = planeCamera.get();
        if (auto* plane = go.GetComponent<PlaneController>()) target = plane->CamTarget();
    }
    // Checked before the on-foot cameras go off, so a vehicle without a matching camera leaves the
    // current view running.
    if (!next) return;
    if (FPSCamera* fps = fpsCam.get()) fps->Disable();
    if (TPSCamera* tps = tpsCam.get(); tps && tps->enabled()) tps->Disable();
    if (next == planeCamera.get()) {
        // The rig is built around the target it already has.
        next->SetTarget(target);
        next->Enable();
    } else {
        next->Enable();
        next->SetTarget(target);
    }
    activeCamera = next;
}

void CarOrPlayerSwitcher::OnSeatedOnHorse(CharacterMotor* m) {
    CharacterSeat* seat = m->Seat();
    IPlayerSittableVehicle* horse = seat ? seat->myCar() : nullptr;
    BaseCamera* horseCam = horseCamera.get();
    if (!horse || !horseCam) return;
    if (FPSCamera* fps = fpsCam.get()) fps->Disable();
    if (TPSCamera* tps = tpsCam.get(); tps && tps->enabled()) tps->Disable();
    if (BaseCamera* carCam = carCamera.get()) carCam->Disable();
    horseCam->Enable();
    horseCam->SetTarget(&horse->VehicleObject().transform());
    activeCamera = horseCam;
}

// Shuts down the vehicle cameras before first person comes back. The order matters for the plane
// camera, whose Disable() frees the shared transform from the rig before it is placed at the eyes.
void CarOrPlayerSwitcher::OnLeft(CharacterMotor* m) {
    if (S().switcher.get() != this || !m || !m->isLocalPlayer()) return;
    for (BaseCamera* c : {carCamera.get(), heliCamera.get(), planeCamera.get(), horseCamera.get()})
        if (c) {
            c->SetTarget(nullptr);
            c->Disable();
        }
    if (TPSCamera* tps = tpsCam.get(); tps && tps->enabled()) tps->Disable();
    // A dead character gets no on-foot view here; DisableKillerCamera() brings first person back
    // when the killer view ends.
    if (FPSCamera* fps = fpsCam.get(); fps && m->IsAlive()) {
        fps->Enable();
        activeCamera = fps;
    }
}

void CarOrPlayerSwitcher::Start() {
    // Read before the character exists: the on-foot cameras write the mode once they come on.
    if (!startMode)
        if (GameController* gc = GameController::instance()) startMode = gc->cameraMode;
    StartSequence(StartSteps());
}

engine::Sequence CarOrPlayerSwitcher::StartSteps() {
    while (!LocalCharacter()) co_await engine::NextFrame{};
    CharacterMotor* me = LocalCharacter();
    // Remembered so that OnDestroy() unsubscribes from this very character, even if the local
    // player has changed by then.
    crashSource_ = me;
    crashToken_ = me->PlayerCrashed.Subscribe([this](CharacterMotor* m) { OnLocalPlayerCrashed(m); });
    FPSCamera* fps = fpsCam.get();
    if (!fps) co_return;
    // The first-person camera comes on by itself; the scene may ask for third person instead.
    while (fpsCam && !fpsCam->enabled()) co_await engine::NextFrame{};
    if (!fpsCam) co_return;
    activeCamera = fpsCam.get();
    // An empty startMode compares unequal to TPS, so first person stays.
    if (startMode == CameraMode::TPS) TottleCameras();
}

void CarOrPlayerSwitcher::OnDestroy() {
    if (CharacterMotor* me = crashSource_.get()) me->PlayerCrashed.Unsubscribe(crashToken_);
    CharacterEvents& events = GetCharacterEvents(context());
    events.KillerViewBegins.Unsubscribe(killerViewToken_);
    events.KillerViewEnds.Unsubscribe(killerViewEndToken_);
    SeatEvents& seat = GetSeatEvents(context());
    seat.seated.Unsubscribe(seatedToken_);
    seat.left.Unsubscribe(leftToken_);
    if (S().switcher.get() == this) S().switcher = nullptr;
}

bool CarOrPlayerSwitcher::IsFPSCamMode() const { return activeCamera && activeCamera.get() == fpsCam.get(); }

// The camera button. Car and helicopter cameras handle it themselves, the plane has no second view
// and ignores it, and on foot it swaps first and third person according to whether the
// third-person component is enabled.
void CarOrPlayerSwitcher::TottleCameras() {
    previousCamera = activeCamera.get();
    // The car camera has its own first-person view.
    if (activeCamera && activeCamera.get() == carCamera.get()) {
        if (auto* car = dynamic_cast<CarCamera*>(carCamera.get())) car->EnterFPSMode();
        return;
    }
    if (activeCamera && activeCamera.get() == heliCamera.get()) {
        if (auto* heli = dynamic_cast<HeliCamera*>(heliCamera.get())) heli->EnterFPSMode();
        return;
    }
    if (activeCamera && activeCamera.get() == planeCamera.get()) return;
    FPSCamera* fps = fpsCam.get();
    TPSCamera* tps = tpsCam.get();
    if (!fps || !tps) return;
    if (tps->enabled()) {
        tps->Disable();
        fps->Enable();
        activeCamera = fps;
    } else {
        tps->Enable();  // the first switch-on runs its start steps, which build the pivots
        fps->Disable();
        activeCamera = tps;
    }
}

// Toggles the scope, which exists only in first person. Coming from third person, the first call
// switches to first person and remembers where it came from; the second finds third person in
// previousCamera and returns to it. Started from first person, both calls stay there.
void CarOrPlayerSwitcher::SwitchCameraToSniperMode() {
    FPSCamera* fps = fpsCam.get();
    TPSCamera* tps = tpsCam.get();
    if (!fps) return;
    BaseCamera* old = activeCamera.get();
    BaseCamera* next = fps;
    if (tps && old == tps) {
        tps->Disable();
        fps->Enable();
        fps->EnterSniperMode();
    } else {
        fps->EnterSniperMode();
        if (!fps->isInSniperMode && tps && previousCamera.get() == tps) {
            tps->Enable();
            fps->Disable();
            next = tps;
        }
    }
    // Stored only now, because the test above still needs the camera from before the previous
    // switch.
    previousCamera = old;
    activeCamera = next;
    SniperModeChanged.Raise(next == fps && fps->isInSniperMode);
}

// Writes the active camera to the log and switches nothing.
void CarOrPlayerSwitcher::ChangeCameraMode() {
    BaseCamera* a = activeCamera.get();
    const char* kind = !a ? "none" : a == tpsCam.get() ? "TPSCamera" : a == fpsCam.get() ? "FPSCamera" : "vehicle camera";
    context().log().Info("active camera: {} ({})", a ? a->gameObject().name() : std::string("none"), kind);
}

void CarOrPlayerSwitcher::OnLocalPlayerCrashed(CharacterMotor*) {
    FPSCamera* fps = fpsCam.get();
    // Only the overlay goes; the camera's own sniper flag stays until the next toggle.
    if (fps && activeCamera.get() == fps && fps->isInSniperMode) SniperModeChanged.Raise(false);
}

// Turns the other cameras off before the killer camera takes the transform; for a plane this also
// takes down the rig. activeCamera is not changed, so it still names the view from before.
void CarOrPlayerSwitcher::ActivateKillercamera(engine::Transform* target) {
    if (FPSCamera* fps = fpsCam.get()) fps->Disable();
    if (TPSCamera* tps = tpsCam.get()) tps->Disable();
    for (BaseCamera* c : {carCamera.get(), heliCamera.get(), horseCamera.get(), planeCamera.get()})
        if (c) c->Disable();
    if (KillerCamera* k = killerCamera.get()) {
        k->SetTarget(target);
        k->Enable();
    }
}

void CarOrPlayerSwitcher::DisableKillerCamera() {
    KillerCamera* k = killerCamera.get();
    // An end event without a running killer view must not force first person on, for instance over
    // a vehicle camera.
    if (!k || !k->enabled()) return;
    k->Disable();
    if (FPSCamera* fps = fpsCam.get()) fps->Enable();
}

// Puts the cameras on one object and creates the switcher that runs them. Only the first-person
// camera stays enabled, and its start steps bring it on once the character exists.
CarOrPlayerSwitcher* AddPlayerCameras(engine::Context& ctx, engine::GameObject& mainCamera,
                                      std::optional<CameraMode> startMode) {
    auto* fps = mainCamera.AddComponent<FPSCamera>();
    // Off until the camera button first asks for it: its first switch-on builds the pivots.
    auto* tps = mainCamera.AddComponent<TPSCamera>();
    tps->SetEnabled(false);
    auto* killer = mainCamera.AddComponent<KillerCamera>();
    killer->SetEnabled(false);
    mainCamera.AddComponent<CarCamera>()->SetEnabled(false);
    mainCamera.AddComponent<HeliCamera>()->SetEnabled(false);
    mainCamera.AddComponent<PlaneCamera>()->SetEnabled(false);
    mainCamera.AddComponent<HorseCamera>()->SetEnabled(false);
    // Shots and the camera go through everything but characters' own layer and triggers' layer 2.
    const engine::LayerMask solid = ~(engine::LayerMask::Of(kPlayerLayer) | engine::LayerMask::Of(2));
    tps->obstaclesLayerCast = solid;
    // Shots stop at characters too, but not at triggers.
    fps->bulletsTargetLayerMask = tps->bulletsTargetLayerMask = ~engine::LayerMask::Of(2);
    engine::GameObject* go = ctx.CreateGameObject("CarOrPlayerSwitcher");
    auto* sw = go->AddComponent<CarOrPlayerSwitcher>();
    sw->Bind(mainCamera);
    // Has to be set before the switcher's Start(), which fills in the game's current mode only
    // when this is empty.
    sw->startMode = startMode;
    return sw;
}

}  // namespace game
