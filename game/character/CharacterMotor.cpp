/*
 * Runs a character on every member's machine, as its owner or as a copy. The owner's frame turns
 * input into vertical speed and movement and writes position and angles to the state stream; a
 * copy buffers those states and replays them a little late. One-off actions run a local step on
 * the owner and reach the copies as calls, whose handlers check the sender before running the same
 * step. Whether a copy owns the character is asked afresh each time through the network view, so
 * ownership may change while it lives. Health, seat and weapons live in sibling components that
 * may be absent, so calls to them are guarded.
 */
#include "game/character/CharacterMotor.h"

#include <charconv>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Physics.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterCalls.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterSeat.h"
#include "game/character/JetPack.h"
#include "game/character/PlayerClothingManager.h"
#include "game/arena/ArenaScript.h"
#include "game/catalog/DataModel.h"
#include "game/core/Match.h"
#include "game/persistence/StorageController.h"
#include "game/services/GeneralUtils.h"

namespace game {

namespace {

// A missing element and one of another type both read as an empty string, so short or odd data
// from a peer leaves defaults in place instead of failing.
std::string StringAt(const net::ValueArray& data, size_t i) {
    if (i >= data.size()) return {};
    const std::string* s = data[i].Get<std::string>();
    return s ? *s : std::string();
}

// |a - b| of two yaws in [0, 360), the short way round: two yaws a hair either side of 0/360
// must count as equal, or a turn would never end.
float YawGap(float a, float b) {
    // For 359.5 and 0.5 the plain difference is 359 and the result is 1. The result lies between 0
    // and 180.
    const float d = std::fabs(WrapDegrees(a) - WrapDegrees(b));
    return std::min(d, 360.0f - d);
}

}  // namespace

// Gives a yaw in [0, 360); NaN and infinities become 0. EncodeStreamAngle relies on this range,
// since it turns negative angles into 0.
float WrapDegrees(float degrees) {
    if (!std::isfinite(degrees)) return 0;
    float d = std::fmod(degrees, 360.0f);
    // fmod keeps the sign of its argument: -30 stays -30 and becomes 330 here.
    if (d < 0) d += 360.0f;
    // A tiny negative remainder plus 360 rounds to exactly 360 in single precision, which would
    // fall outside the half-open range.
    if (d >= 360.0f) d = 0;
    return d;
}

// Packs a coordinate into hundredths of a unit, cut toward zero: 12.345 becomes 1234 and decodes
// to about 12.34. Beyond roughly 327 units either way the value sticks at the limit, so a
// character further out is shown at the edge.
int16_t EncodeStreamPosition(float v) {
    if (std::isnan(v)) return 0;
    // Single precision, as every member computes it.
    const float scaled = std::trunc(v * 100.0f);
    // The limits are tested before the cast because converting an out-of-range float to an integer
    // is undefined; infinities end here too.
    if (scaled <= -32768.0f) return -32768;
    if (scaled >= 32767.0f) return 32767;
    return static_cast<int16_t>(scaled);
}

float DecodeStreamPosition(int16_t v) { return static_cast<float>(v) * 0.01f; }

// Packs 0 to 360 degrees into one byte, in steps of about 1.41 degrees cut downward: 90 gives
// 63.7, is sent as 63 and decodes to about 88.9. The input must already be wrapped, because a
// negative angle is sent as 0.
uint8_t EncodeStreamAngle(float degrees) {
    if (std::isnan(degrees)) return 0;
    const float scaled = std::trunc(degrees * 0.7083f);
    if (scaled <= 0) return 0;
    if (scaled >= 255) return 255;
    return static_cast<uint8_t>(scaled);
}

// The factor is the inverse of the one in EncodeStreamAngle; changing one without the other skews
// every streamed angle.
float DecodeStreamAngle(uint8_t v) { return static_cast<float>(v) * 1.4118f; }

// Reads the creation data by position: five outfit ids, the name, the team, then an optional
// dictionary for bots. The order is a contract with whoever creates the character, and missing
// entries leave the defaults of CharacterLoadout.
CharacterLoadout ReadInstantiationData(const net::ValueArray& data) {
    CharacterLoadout l;
    l.skinId = StringAt(data, 0);
    l.hatId = StringAt(data, 1);
    l.shoesId = StringAt(data, 2);
    l.eyesId = StringAt(data, 3);
    l.smileId = StringAt(data, 4);
    std::string name = StringAt(data, 5);
    if (!name.empty()) l.playerName = name;
    // The team is an int32 (an older peer might send its text); anything else, or a value outside
    // the enum, is no team.
    int64_t team = 0;
    if (data.size() > 6) {
        if (!data[6].AsInteger(team)) {
            std::string text = StringAt(data, 6);
            // The whole text must be a number: "1" gives 1, while "1x" stops before the end and
            // counts as 0.
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), team);
            if (ec != std::errc() || p != text.data() + text.size()) team = 0;
        }
    }
    // The range is tested on the 64-bit number before the cast, so a large value cannot be
    // narrowed into a valid team.
    l.team = (team >= 0 && team <= 2) ? static_cast<TeamID>(team) : TeamID::None;
    if (data.size() > 7) {
        if (const net::StringDict* extra = data[7].Get<net::StringDict>()) {
            for (const auto& [key, value] : *extra) {
                // An entry with an unknown key or a value of the wrong type matches no branch
                // below and is skipped; the others still count.
                int64_t n = 0;
                if (key == "bot") {
                    const bool* b = value.Get<bool>();
                    l.isBot = b && *b;
                } else if (key == "guns") {
                    if (const net::ValueArray* guns = value.Get<net::ValueArray>())
                        for (const net::Value& g : *guns)
                            if (const std::string* id = g.Get<std::string>(); id && !id->empty()) l.botGuns.push_back(*id);
                } else if (key == "frags" && value.AsInteger(n)) {
                    // Counts come from a peer, so anything negative or from a million upward reads
                    // as 0.
                    l.carriedFrags = n > 0 && n < 1000000 ? static_cast<int>(n) : 0;
                } else if (key == "deaths" && value.AsInteger(n)) {
                    l.carriedDeaths = n > 0 && n < 1000000 ? static_cast<int>(n) : 0;
                }
            }
        }
    }
    return l;
}

// Builds the dictionary that ReadInstantiationData looks for at position 7. The keys and value
// types here have to match the ones tested there, or a bot arrives as a person with no guns and no
// carried score.
net::Value BotInstantiationValue(const std::vector<std::string>& guns, int frags, int deaths) {
    net::ValueArray ids;
    for (const std::string& g : guns) ids.emplace_back(g);
    return net::Value(net::StringDict{{"bot", net::Value(true)},
                                      {"guns", net::Value(std::move(ids))},
                                      {"frags", net::Value(static_cast<int32_t>(frags))},
                                      {"deaths", net::Value(static_cast<int32_t>(deaths))}});
}

// Every handler registered here takes the RpcInfo and drops a call whose sender does not own the
// view. A new call needs the same check, as registration does not add it.
CharacterMotor::CharacterMotor() {
    RegisterRpc(kUpdStateOnNew, &CharacterMotor::UpdStateOnNewRPC);
    RegisterRpc(kOnStartJetFlyingRPC, &CharacterMotor::OnStartJetFlyingRPC);
    RegisterRpc(kOnStopJetFlyingRPC, &CharacterMotor::OnStopJetFlyingRPC);
    RegisterRpc(kThrowGrenadeRPC, &CharacterMotor::ThrowGrenadeRPC);
    RegisterRpc(kThrowGrenadeEvR, &CharacterMotor::ThrowGrenadeEvR);
    RegisterRpc(kStartShootRPC, &CharacterMotor::StartShootRPC);
    RegisterRpc(kStopShootingRPC, &CharacterMotor::StopShootingRPC);
    RegisterRpc(kPushBulletRPC, &CharacterMotor::PushBulletRPC);
    RegisterRpc(kThrowBulletRPC, &CharacterMotor::ThrowBulletRPC);
}

engine::NetworkView* CharacterMotor::view() const { return GetComponent<engine::NetworkView>(); }

// A character without a view counts as ours, so it moves and acts by the owner's path when there
// is no network.
bool CharacterMotor::isMine() const {
    const engine::NetworkView* v = view();
    return !v || v->isMine();
}

// 0 means that nothing can be sent for this character; several senders below test for it before
// they try a call.
int CharacterMotor::ViewId() const {
    const engine::NetworkView* v = view();
    return v ? v->viewID() : 0;
}

bool CharacterMotor::IsGrounded() const {
    const engine::CharacterController* c = characterController.get();
    return c && c->isGrounded();
}

engine::Transform* CharacterMotor::HudPivot() const { return hudPivot.get(); }

// The replay compares this clock with the server times stamped on received states, so in a room it
// has to be the server's time. The local time serves only outside a room.
double CharacterMotor::SharedClock() const {
    auto* net = engine::GetNetwork(const_cast<CharacterMotor*>(this)->context());
    if (net && net->client().InRoom()) return net->ServerTime();
    return context().time().time;
}

// An offline room does not count as networked, so callers that ask here run their effect locally
// instead of sending it.
bool CharacterMotor::InNetworkedRoom() const {
    auto* net = engine::GetNetwork(const_cast<CharacterMotor*>(this)->context());
    return net && net->client().InRoom() && !net->client().OfflineMode();
}

bool CharacterMotor::FirstPersonView() const {
    if (isBot()) return false;  // the camera's mode is the person's, never a bot's
    const IMatch* match = CurrentMatch(const_cast<CharacterMotor*>(this)->context());
    return match && match->InFirstPerson();
}

// Answers 1 for moving and 0 for standing. The owner judges by its input; a copy has no input and
// compares the last two received positions, where less than 0.1 units apart (0.01 squared) counts
// as standing.
float CharacterMotor::GetActionID() const {
    if (isMine()) return moveNormalDir.sqrMagnitude() < 0.0005f ? 0.0f : 1.0f;
    const size_t n = BufferedPositions.size();
    if (n < 2) return 0;
    const engine::Vector3 d = BufferedPositions[n - 1].pos - BufferedPositions[n - 2].pos;
    return d.sqrMagnitude() < 0.01f ? 0.0f : 1.0f;
}

// ---------------------------------------------------------------- creation and start

void CharacterMotor::Awake() {
    // Known before any Start, so the parts that follow the local player can tell a bot.
    if (const engine::NetworkView* v = view()) loadout = ReadInstantiationData(v->instantiationData());
    playerClothingManager = GetComponent<PlayerClothingManager>();
    health = GetComponent<CharacterHealth>();
    // The component is added when the object carries none, so later code can expect one after
    // Awake.
    if (!health) health = gameObject().AddComponent<CharacterHealth>();
    const float s = globalScaleKoeff;
    transform().SetLocalScale({s, s, s});
}

void CharacterMotor::Start() {
    spawnPosition = transform().position();
    spawnYaw = transform().eulerAngles().y;
    StartSequence(StartSequenceSteps());
    if (CharacterHealth* h = health.get()) h->ShowOwnHP();
}

// Own characters, bots included, go straight through. A copy first waits until the match exists,
// because ApplyInstantiationData announces it with an event that match code listens to.
engine::Sequence CharacterMotor::StartSequenceSteps() {
    playerInfo.hitPoints = static_cast<float>(playerInfo.max_hp);
    if (isLocalPlayer()) {
        if (auto* net = engine::GetNetwork(context())) net->client().SetNickname(StorageController::PlayerName());
    } else if (!isMine()) {
        // Stays set if the ownership later passes to this member; that is how Update tells an
        // inherited character from one created here.
        isClone_ = true;
        while (!CurrentMatch(context())) co_await engine::NextFrame{};
    }
    // The loadout has to be applied before Started is raised, since its subscribers expect the
    // name, team and looks to be in place.
    ApplyInstantiationData();
    StartTurn();
    GetCharacterEvents(context()).Started.Raise(this);
}

// Without a view the data is an empty array, which gives the default loadout. The name is cleaned
// here, on each copy, because it arrives as the peer typed it.
void CharacterMotor::ApplyInstantiationData() {
    const engine::NetworkView* v = view();
    loadout = ReadInstantiationData(v ? v->instantiationData() : net::ValueArray{});
    playerInfo.name = GeneralUtils::RemoveTagsAndBadWords(loadout.playerName);
    myTeam = loadout.team;
    // Only a bot continues from the score in its data; a person's counters are left as they are.
    if (CharacterHealth* h = health.get(); h && isBot()) {
        h->FragsCount = loadout.carriedFrags;
        h->DeathsCount = loadout.carriedDeaths;
    }
    DressFromLoadout();
    const std::string team(TeamIDName(myTeam));
    if (isLocalPlayer()) gameObject().SetName("-------OurPlayer-------" + team + "_" + playerInfo.name);
    else gameObject().SetName((isBot() ? "Bot_" : "Player_") + team + "__" + playerInfo.name);
    // Bots are listed with the other characters, on their owner's member too.
    if (!isLocalPlayer() && !reported_) {
        // Set before the event is raised, so applying the data again does not announce the
        // character twice.
        reported_ = true;
        GetCharacterEvents(context()).OtherPlayerConnected.Raise(this);
    }
}

// Nothing selected yet (a fresh install before the shop's first-launch defaults) reads as the
// catalog's first item, as those defaults would; an id the catalog does not know stays as it is.
void CharacterMotor::DressFromLoadout() {
    PlayerClothingManager* looks = playerClothingManager.get();
    if (!looks) return;
    const DataModel* dm = DataModel::instance();
    // The first catalog item replaces an empty id only if the catalog is loaded and the list has
    // items; otherwise the empty id is passed on.
    auto orFirst = [dm](const std::string& id, const std::vector<CatalogEntry> DataModel::*list) {
        if (!id.empty() || !dm || (dm->*list).empty()) return id;
        return (dm->*list).front().shopItem.id;
    };
    // The skin is passed on as it came, without the fallback that the four other pieces get.
    looks->ApplySkin(loadout.skinId);
    looks->WearHat(orFirst(loadout.hatId, &DataModel::Hats));
    looks->WearShoes(orFirst(loadout.shoesId, &DataModel::Shoes));
    looks->WearEyes(orFirst(loadout.eyesId, &DataModel::Eyes));
    looks->WearSmile(orFirst(loadout.smileId, &DataModel::Smiles));
    if (isLocalPlayer() && FirstPersonView()) looks->ShowHat(false);
}

// ---------------------------------------------------------------- the frame

void CharacterMotor::Update() {
    // The owner simulates and a copy replays, never both in one frame. The networked flag is false
    // in an offline room, so none of the removals below happen there.
    engine::NetworkView* v = view();
    auto* net = engine::GetNetwork(context());
    const bool networked = v && net && InNetworkedRoom();
    if (isMine()) {
        if (networked && !isBot()) {
            const IMatch* match = CurrentMatch(context());
            engine::GameObject* oursObject = match ? match->LocalCharacterObject() : nullptr;
            CharacterMotor* ours = oursObject ? oursObject->GetComponent<CharacterMotor>() : nullptr;
            // A member never keeps a second character of its own.
            if (ours && ours != this && ours->view() && ours->view()->viewID() != v->viewID()) {
                net->Destroy(&gameObject());
                // Nothing more may run for this object once its removal is asked for, so the step
                // is skipped.
                return;
            }
        }
        OwnerStep(context().time().deltaTime);
        // Handed to us when its owner left: the master removes orphaned characters.
        // A bot handed over is the roster's to take on (BotManager), not an orphan.
        if (networked && isClone_ && !isBot() && net->client().IsMasterClient()) {
            net->Destroy(&gameObject());
            return;
        }
    } else {
        ReplayBufferedStates(SharedClock());
    }
    // The networked flag already includes a non-null view, so reading it here is fine on the
    // copy's path as well.
    if (networked && v->ownerActorNr() == 0) context().Destroy(&gameObject());  // no owner any more: drop our copy
}

// The body and the shadow follow after the frame's movement; placed earlier they would use the
// previous position.
void CharacterMotor::LateUpdate() { AfterFrame(); }

// The order matters: the jetpack sets the climb speed, StateTransitions may queue a jump,
// VerticalSpeed applies landing and gravity, and Movement then uses the result in the same frame.
void CharacterMotor::OwnerStep(float dt) {
    // Here rather than on the jetpack: its object is hidden with the body in first person.
    if (JetPack* j = myJetPack.get(); j && j->isRunning()) {
        // Set again each frame while the pack runs, so nothing else that touched the vertical
        // speed lasts beyond a frame.
        if (IsAlive()) vertVelocity = JetPack::kClimbSpeed;
        else j->StopFlight();  // death ends the flight
    }
    StateTransitions();
    VerticalSpeed(dt);
    Movement(dt);
}

void CharacterMotor::StateTransitions() {
    // Only the step from zero starts a turn, not every frame of held input. The axes are judged
    // apart, so adding sideways input while already running forward turns the character again.
    const bool startsX = prevVelocityX == 0 && moveNormalDir.x != 0;
    const bool startsY = prevVelocityY == 0 && moveNormalDir.y != 0;
    if (startsX || startsY) StartTurn();
    prevVelocityX = moveNormalDir.x;
    prevVelocityY = moveNormalDir.y;
    // Rising fast after a while in the air (a ramp launch, a jump pad): queue a jump so that the
    // landing bounces straight back up. Every such frame queues another.
    if (vertVelocity > 2 && timeInAir > 0.2f) StartSequence(BufferedJump());
}

void CharacterMotor::VerticalSpeed(float dt) {
    if (IsGrounded()) {
        // Contact with the ground can flicker for a frame or two on slopes and edges; only more
        // than 0.1 seconds in the air counts as a landing worth animating.
        if (timeInAir > 0.1f) {
            if (CharacterAnimation* anim = characterAnimation.get()) anim->OnGround();
        }
        timeInAir = 0;
        // Gravity below also runs on the ground, so the speed would build up while standing and
        // drop the character hard off the next ledge. An upward speed from a jump just made is
        // kept, because only values under -1 are cleared.
        if (vertVelocity < -1 && !isJetFlying) vertVelocity = 0;
    } else {
        timeInAir += dt;
    }
    if (isJetFlying) return;  // the jetpack holds the vertical speed
    vertVelocity -= gravity * dt;
    // Caps the fall speed. The limit is a positive number, hence the minus sign.
    if (vertVelocity < -MAX_NEGATIVE_SPEED_VALUE) vertVelocity = -MAX_NEGATIVE_SPEED_VALUE;
}

void CharacterMotor::Movement(float dt) {
    // A dead or seated character takes no step at all, not even a falling one.
    if (playerInfo.hitPoints <= 0 || isInCar) return;
    engine::CharacterController* cc = characterController.get();
    if (!cc) return;
    // The input is two-dimensional: its x is sideways and its y is forward, which is the z axis in
    // the character's own space.
    const engine::Vector3 dir = transform().rotation() * engine::Vector3{moveNormalDir.x, 0, moveNormalDir.y};
    // Horizontal speed doubles in the air; the vertical speed is not scaled.
    const float speed = cc->isGrounded() ? currentSpeed : currentSpeed * 2;
    cc->Move(engine::Vector3{dir.x * speed, vertVelocity, dir.z * speed} * dt);
}

void CharacterMotor::AfterFrame() {
    engine::Transform* arms = Arms.get();
    engine::Transform* body = bodyContainer.get();
    // The body takes the arms' full forward direction, pitch included. In a vehicle or when dead
    // it is left alone.
    if (arms && body && !isInCar && IsAlive()) body->SetForward(arms->forward());
    PlaceShadow();
}

void CharacterMotor::PlaceShadow() {
    engine::GameObject* shadow = shadowPlane.get();
    if (!shadow) return;
    const engine::Vector3 p = transform().position();
    engine::RaycastHit hit;
    // The line starts 0.1 above the feet because one that begins exactly on the floor may miss it,
    // and it ends 10 units below them.
    const bool found = engine::GetPhysics(context()).Linecast(p + engine::Vector3{0, 0.1f, 0}, p - engine::Vector3{0, 10, 0},
                                                             hit, shadowPlaneLayers,
                                                             engine::QueryTriggerInteraction::Ignore);
    // With no floor in reach, as in a high flight, the shadow is hidden instead of being left at
    // its last place.
    if (!found) {
        if (shadow->activeSelf()) shadow->SetActive(false);
        return;
    }
    if (!shadow->activeSelf()) shadow->SetActive(true);
    // Lifted 0.02 along the surface normal so that the plane does not flicker against the floor it
    // lies on.
    shadow->transform().SetPosition(hit.point + hit.normal * 0.02f);
    shadow->transform().SetForward(hit.normal);
}

// ---------------------------------------------------------------- jumping and turning

void CharacterMotor::Jump() { StartSequence(BufferedJump()); }

// Looks for the ground once a frame, at most kBufferedJumpChecks times, so a jump asked for
// shortly before landing still happens. If the ground does not come in time the request is dropped
// silently.
engine::Sequence CharacterMotor::BufferedJump() {
    for (int check = 0; check < kBufferedJumpChecks; ++check) {
        if (IsGrounded()) {
            vertVelocity = jumpSpeed;
            if (CharacterAnimation* anim = characterAnimation.get()) anim->Jump();
            co_return;
        }
        // No wait follows the last check, as nothing would be done after it.
        if (check + 1 < kBufferedJumpChecks) co_await engine::NextFrame{};
    }
}

void CharacterMotor::StartTurn(std::function<void()> onDone) { StartSequence(TurnSequence(std::move(onDone))); }

// Turns toward the look point as it was when the turn began; a point set during the turn is not
// followed. If the gap is already one degree or less, no frame passes and onDone runs directly. In
// first person onDone is not called at all.
engine::Sequence CharacterMotor::TurnSequence(std::function<void()> onDone) {
    if (FirstPersonView()) co_return;  // the first-person camera turns the body itself
    engine::Vector3 to = TargetAndLookPoint - transform().position();
    // A look point on top of the character gives no direction, so the present one is kept.
    if (to.sqrMagnitude() < 1e-12f) to = transform().forward();
    const engine::Quaternion target = engine::Quaternion::LookRotation(to);
    const float targetYaw = target.eulerAngles().y;
    float gap = YawGap(transform().eulerAngles().y, targetYaw);
    while (gap > 1) {
        const float dt = context().time().deltaTime;
        const engine::Quaternion r = engine::Quaternion::RotateTowards(transform().rotation(), target, kTurnSpeed * dt);
        // Only the yaw is kept. The target may look up or down, and without this the whole
        // character would tilt toward it.
        transform().SetEulerAngles({0, r.eulerAngles().y, 0});
        gap = YawGap(transform().eulerAngles().y, targetYaw);
        // While this is set, SetTargetAndLookPoint does not snap the yaw and StartShoot refuses,
        // so neither works against the turn.
        isInRotatingState_ = true;
        co_await engine::NextFrame{};
    }
    // Must be cleared before onDone: StartShoot passes a callback that calls StartShoot again, and
    // that call returns early while the flag is up.
    isInRotatingState_ = false;
    if (onDone) onDone();
}

// The point is always stored, but the body snaps to it only while shooting, or while there is
// input and real velocity. A standing character keeps its heading until StartTurn is called.
void CharacterMotor::SetTargetAndLookPoint(engine::Vector3 point) {
    TargetAndLookPoint = point;
    if (isInRotatingState_) return;
    const bool moving = moveNormalDir.x != 0 || moveNormalDir.y != 0;
    const engine::CharacterController* cc = characterController.get();
    const bool hasVelocity = cc && cc->velocity() != engine::Vector3::zero();
    if ((moving || isNowShooting) && (hasVelocity || isNowShooting)) {
        const engine::Vector3 to = point - transform().position();
        if (to.sqrMagnitude() < 1e-12f) return;
        transform().SetEulerAngles({0, engine::Quaternion::LookRotation(to).eulerAngles().y, 0});
    }
}

// The answer is between 0 and 180 and ignores height, so a target straight above or below the aim
// line does not make StartShoot turn first.
float CharacterMotor::HorizontalDeltaAngleToTarget() const {
    engine::Transform& t = const_cast<CharacterMotor*>(this)->transform();
    const engine::Vector3 to = TargetAndLookPoint - t.position();
    if (to.sqrMagnitude() < 1e-12f) return 0;
    return YawGap(t.eulerAngles().y, engine::Quaternion::LookRotation(to).eulerAngles().y);
}

// Changes the pitch alone, in the arms' local space; the other two angles are read back and kept.
void CharacterMotor::SetSpineAngle(float spineAngle) {
    engine::Transform* arms = Arms.get();
    if (!arms) return;
    const engine::Vector3 e = arms->localEulerAngles();
    arms->SetLocalEulerAngles({spineAngle, e.y, e.z});
}

// The names must match the events in the clips letter for letter. Any other name is ignored.
void CharacterMotor::OnAnimationEvent(const std::string& name) {
    if (name == "OnRunStart") OnRunStart();
    else if (name == "ThrowGrenadeAnimEvent") ThrowGrenadeAnimEvent();
}

// ---------------------------------------------------------------- the state stream

void CharacterMotor::OnSerializeNetworkView(engine::NetworkStream& stream, const engine::StreamInfo& info) {
    if (stream.isWriting()) WriteState(stream);
    else ReadState(stream, info.serverTime);
}

// Sends five values, three 16-bit positions and two angle bytes. ReadState takes them in this
// order and with these types, so both sides have to change together.
void CharacterMotor::WriteState(engine::NetworkStream& stream) {
    const engine::Vector3 p = transform().position();
    stream.SendNext(EncodeStreamPosition(p.x));
    stream.SendNext(EncodeStreamPosition(p.y));
    stream.SendNext(EncodeStreamPosition(p.z));
    stream.SendNext(EncodeStreamAngle(WrapDegrees(transform().eulerAngles().y)));
    const engine::Transform* arms = Arms.get();
    // The pitch is wrapped first: looking at -10 degrees becomes 350, is sent as 247 and arrives
    // as about 348.7. Unwrapped it would be sent as 0.
    stream.SendNext(EncodeStreamAngle(arms ? WrapDegrees(arms->eulerAngles().x) : 0.0f));
}

void CharacterMotor::ReadState(engine::NetworkStream& stream, double sharedClock) {
    const auto x = stream.ReceiveNext<int16_t>();
    const auto y = stream.ReceiveNext<int16_t>();
    const auto z = stream.ReceiveNext<int16_t>();
    const auto yaw = stream.ReceiveNext<uint8_t>();
    const auto pitch = stream.ReceiveNext<uint8_t>();
    if (stream.failed()) return;  // a short state is dropped whole
    // The fields are written only after the check above, so a short state leaves the previous one
    // untouched.
    recivedPlayerPos = {DecodeStreamPosition(x), DecodeStreamPosition(y), DecodeStreamPosition(z)};
    recivedYRot = DecodeStreamAngle(yaw);
    armsAngX = DecodeStreamAngle(pitch);
    BufferedPositions.emplace_back(recivedPlayerPos, recivedYRot, sharedClock);
    // The oldest state goes first, which keeps the buffer bounded and in order of arrival.
    if (BufferedPositions.size() > kMaxBufferedStates) BufferedPositions.erase(BufferedPositions.begin());
}

// Shows a copy kReplayDelay in the past, so that there is usually a later state to move toward.
// With states at 10.0 and 10.1 and a replay time of 10.05 the character stands halfway between
// them.
void CharacterMotor::ReplayBufferedStates(double sharedClock) {
    if (isInCar) return;  // the vehicle carries the character
    const double replayTime = sharedClock - kReplayDelay;
    const int n = static_cast<int>(BufferedPositions.size());
    engine::Transform& t = transform();
    if (n >= 2) {
        // Ends as the last state older than the replay time. It stays -1 when all are newer, and
        // then the transform is left where it is.
        int i = -1;
        for (int k = 0; k < n; ++k)
            if (BufferedPositions[k].time < replayTime) i = k;
        const engine::Vector3 e = t.eulerAngles();
        if (i == n - 1) {
            // Even the newest state is behind the replay time: hold it, never guess ahead.
            t.SetPosition(BufferedPositions[i].pos);
            t.SetEulerAngles({e.x, BufferedPositions[i].yAng, e.z});
        } else if (i >= 0) {
            const BufferRecord& a = BufferedPositions[i];
            const BufferRecord& b = BufferedPositions[i + 1];
            const double span = b.time - a.time;
            // Two states with the same stamp, or stamps out of order, would divide by zero or run
            // backward; the later state is used as it is.
            float f = span > 0 ? static_cast<float>((replayTime - a.time) / span) : 1.0f;
            f = engine::Mathf::Clamp01(f);
            t.SetPosition(engine::Vector3::Lerp(a.pos, b.pos, f));
            // Blending rotations rather than numbers takes the short way: from 350 to 10 degrees
            // it passes through 0, not 180. Pitch and roll stay as they were.
            t.SetRotation(engine::Quaternion::Slerp(engine::Quaternion::Euler(e.x, a.yAng, e.z),
                                                    engine::Quaternion::Euler(e.x, b.yAng, e.z), f));
        }
    } else if (n == 1) {
        // A single state cannot be blended, so it is applied at once without waiting for the
        // replay time.
        const engine::Vector3 e = t.eulerAngles();
        t.SetPosition(BufferedPositions[0].pos);
        t.SetEulerAngles({e.x, BufferedPositions[0].yAng, e.z});
    }
    if (IsAlive()) {
        if (engine::Transform* arms = Arms.get()) {
            // The pitch is not buffered: the newest received value is applied, slightly ahead of
            // the replayed body. It is a world angle, as WriteState sends it.
            const engine::Vector3 e = arms->eulerAngles();
            arms->SetEulerAngles({armsAngX, e.y, e.z});
        }
    }
}

void CharacterMotor::OnDestroy() {
    // Subscribers that keep a pointer to this character have to let go of it here.
    GetCharacterEvents(context()).Leaving.Raise(this);
}

// ---------------------------------------------------------------- health, handed over

void CharacterMotor::ApplyDamage(float val, int fromWhom) {
    // This and the forwards below do nothing when there is no health component.
    if (CharacterHealth* h = health.get()) h->ApplyDamage(val, fromWhom);
}
void CharacterMotor::ApplyHeal(float val) { if (CharacterHealth* h = health.get()) h->ApplyHeal(val); }
void CharacterMotor::AddExp(int exp) { if (CharacterHealth* h = health.get()) h->AddExp(exp); }
void CharacterMotor::IncreaseFragsCount() { if (CharacterHealth* h = health.get()) h->IncreaseFragsCount(); }
void CharacterMotor::ResetOnPlayAgain() { if (CharacterHealth* h = health.get()) h->ResetOnPlayAgain(); }
void CharacterMotor::Respawn() { if (CharacterHealth* h = health.get()) h->Respawn(); }
void CharacterMotor::EnterPauseMode() { if (CharacterHealth* h = health.get()) h->EnterPauseMode(); }
void CharacterMotor::OutFromPauseMode() { if (CharacterHealth* h = health.get()) h->OutFromPauseMode(); }
CharacterMotor* CharacterMotor::LastKiller() const {
    const CharacterHealth* h = health.get();
    return h ? h->LastKiller() : nullptr;
}

// ---------------------------------------------------------------- late joiners

void CharacterMotor::OnNewPlayerJoined(engine::NetworkView* newPlayer) {
    // Each owner answers for its own characters only, so a newcomer gets one message for each of
    // them.
    if (!isMine() || !newPlayer) return;
    engine::NetworkView* v = view();
    if (!v || v->viewID() == 0) return;
    const CharacterHealth* h = health.get();
    const CharacterWeapons* w = Weapons();
    // Sent to the newcomer alone, since the others already followed these changes. The argument
    // order must match UpdStateOnNewRPC. Position is not included because the state stream carries
    // it.
    v->RPCToActor(kUpdStateOnNew, newPlayer->ownerActorNr(), playerInfo.hitPoints, h ? h->FragsCount : 0,
                  mySittingCarViewId, IsMainDriver(), w ? w->CurrentGunId() : std::string());
}

void CharacterMotor::UpdStateOnNewRPC(float newHP, int frags, int myCurrentSittingCar, bool isMainDriver,
                                      std::string myGun, const engine::RpcInfo& info) {
    // Only the character's owner speaks for it.
    const engine::NetworkView* v = view();
    if (!v || info.sender != v->ownerActorNr()) {
        context().log().Warn("character {}: \"UpdStateOnNew\" from actor {} who does not own it dropped", ViewId(),
                             info.sender);
        return;
    }
    UpdStateOnNew(newHP, frags, myCurrentSittingCar, isMainDriver, std::move(myGun));
}

// The hit points go straight into playerInfo and not through CharacterHealth::UpdateHP, so a
// character that is already dead plays no death step and credits no killer on the newcomer.
void CharacterMotor::UpdStateOnNew(float newHP, int frags, int myCurrentSittingCar, bool isMainDriver,
                                   std::string myGun) {
    // A peer's numbers: a non-finite or out-of-range health would break every bar and death test.
    if (std::isfinite(newHP)) playerInfo.hitPoints = engine::Mathf::Clamp(newHP, 0.0f, static_cast<float>(playerInfo.max_hp));
    if (CharacterHealth* h = health.get()) h->FragsCount = frags < 0 ? 0 : frags;
    // The seat: the late joiner replays the entry its owner made before it came.
    if (CharacterSeat* seat = Seat(); seat && myCurrentSittingCar > 0 && !isInCar) seat->EnterStep(myCurrentSittingCar, !isMainDriver);
    // An empty name means the owner reported no weapon, and whatever is shown here stays.
    if (CharacterWeapons* w = Weapons(); w && !myGun.empty()) w->ShowWeaponLocally(myGun);
}

// ---------------------------------------------------------------- shooting

CharacterWeapons* CharacterMotor::Weapons() const { return GetComponent<CharacterWeapons>(); }
CharacterSeat* CharacterMotor::Seat() const { return GetComponent<CharacterSeat>(); }
bool CharacterMotor::IsMainDriver() const {
    const CharacterSeat* seat = Seat();
    return seat && seat->IsMainDriver();
}

// The animation takes the index from the weapon set's switch (UpdateWeaponIndex).
float CharacterMotor::GetWeaponIndex() const { return 0; }

// Without a view there is no owner to compare with, so the call is refused.
bool CharacterMotor::FromOwner(const engine::RpcInfo& info, engine::RpcName call) const {
    const engine::NetworkView* v = view();
    if (v && info.sender == v->ownerActorNr()) return true;
    const_cast<CharacterMotor*>(this)->context().log().Warn(
        "character {}: \"{}\" from actor {} who does not own it dropped", ViewId(), call.name(), info.sender);
    return false;
}

void CharacterMotor::PushBullet() {
    CharacterWeapons* w = Weapons();
    if (w && w->HasCurrentWeapon()) w->PushBullet();
}

void CharacterMotor::ApplyMeleeAttack() {
    if (!isMine()) return;  // the owner decides a blow; the other copies only play the swing
    if (CharacterWeapons* w = Weapons(); w && w->HasCurrentWeapon()) w->ApplyMeleeAttack();
}

void CharacterMotor::SelectNextWeapon(int sign) {
    if (CharacterWeapons* w = Weapons()) w->SelectNextWeapon(sign);
}

void CharacterMotor::SelectWeapon(const std::string& weaponId) {
    if (CharacterWeapons* w = Weapons()) w->SelectWeaponById(weaponId);
}

void CharacterMotor::StartShoot(float holdStrength) {
    CharacterWeapons* w = Weapons();
    // Already shooting or reloading: the press is ignored, not remembered for later.
    if (isNowShooting || (w && w->CurrentIsReloading())) return;
    if (!IsAlive()) return;
    if (!FirstPersonView()) {
        if (isInRotatingState_) return;
        // In third person the body has to face the target first. A target 30 degrees aside starts
        // a turn; one within a degree is fired at directly.
        if (HorizontalDeltaAngleToTarget() > 1) {
            // Turn first; a release during the turn (StopShooting) cancels the shot.
            pendingShot_ = true;
            StartTurn([this, holdStrength] {
                // The turn cannot be stopped from outside, so the flag is what a release clears.
                // When it is still set, StartShoot runs again and normally finds the angle within
                // a degree.
                if (!pendingShot_) return;
                pendingShot_ = false;
                StartShoot(holdStrength);
            });
            return;
        }
    }
    pendingShot_ = false;
    isNowShooting = true;
    if (!isMine()) return;
    // The effect has already run here, so the call goes to the others only; sending it to all
    // would start it twice.
    StartShootEffect(holdStrength);
    if (engine::NetworkView* v = view(); v && InNetworkedRoom()) v->RPC(kStartShootRPC, net::RpcTarget::Others, holdStrength);
}

void CharacterMotor::StopShooting() {
    pendingShot_ = false;
    if (!isMine()) return;
    StopShootingEffect();
    if (engine::NetworkView* v = view(); v && InNetworkedRoom()) v->RPC(kStopShootingRPC, net::RpcTarget::Others);
}

void CharacterMotor::StartShootEffect(float holdStrength) {
    CharacterWeapons* w = Weapons();
    if (!w || !w->HasCurrentWeapon()) return;
    w->StartShooting(holdStrength);
    if (CharacterAnimation* a = characterAnimation.get()) a->Shoot();
}

void CharacterMotor::StopShootingEffect() {
    // Cleared even when no weapon is held, or the next StartShoot would take the character for
    // still shooting.
    isNowShooting = false;
    if (CharacterAnimation* a = characterAnimation.get()) a->UnShoot();
    CharacterWeapons* w = Weapons();
    if (w && w->HasCurrentWeapon()) w->StopShooting();
}

void CharacterMotor::StartShootRPC(float holdStrength, const engine::RpcInfo& info) {
    // The owner ran the effect before sending, so its own copy is left out here.
    if (!FromOwner(info, kStartShootRPC) || isMine()) return;
    isNowShooting = true;
    // A strength that is not finite becomes 0 rather than cancelling the shot, which keeps the
    // shooting state in step with the owner's.
    StartShootEffect(std::isfinite(holdStrength) ? holdStrength : 0.0f);
}

void CharacterMotor::StopShootingRPC(const engine::RpcInfo& info) {
    if (!FromOwner(info, kStopShootingRPC) || isMine()) return;
    StopShootingEffect();
}

void CharacterMotor::PushBulletForRPC(engine::Vector3 pos, engine::Vector3 rot, float timeSinceGameStart) {
    engine::NetworkView* v = view();
    // A call to all also runs on this copy, through PushBulletRPC. The local branch is therefore
    // an alternative: doing both would fire two bullets.
    if (v && InNetworkedRoom()) v->RPC(kPushBulletRPC, net::RpcTarget::All, pos, rot, timeSinceGameStart);
    else if (CharacterWeapons* w = Weapons(); w && w->HasCurrentWeapon()) w->ShootFromRPC(pos, rot);
}

void CharacterMotor::ThrowBulletForRPC(engine::Vector3 pos, engine::Vector3 rot, float strength) {
    // Follows the same pattern as PushBulletForRPC, with the throw's strength in place of the
    // time.
    engine::NetworkView* v = view();
    if (v && InNetworkedRoom()) v->RPC(kThrowBulletRPC, net::RpcTarget::All, pos, rot, strength);
    else if (CharacterWeapons* w = Weapons(); w && w->HasCurrentWeapon()) w->ThrowFromRPC(pos, rot, strength);
}

void CharacterMotor::PushBulletRPC(engine::Vector3 pos, engine::Vector3 rot, float /*t*/, const engine::RpcInfo& info) {
    if (!FromOwner(info, kPushBulletRPC)) return;
    // A peer's pose: a non-finite one would put a projectile nowhere.
    if (!engine::Finite(pos) || !engine::Finite(rot)) return;
    // The bullet comes from the weapon held on this copy, so a copy without one shows nothing.
    CharacterWeapons* w = Weapons();
    if (w && w->HasCurrentWeapon()) w->ShootFromRPC(pos, rot);
}

void CharacterMotor::ThrowBulletRPC(engine::Vector3 pos, engine::Vector3 rot, float strength,
                                    const engine::RpcInfo& info) {
    if (!FromOwner(info, kThrowBulletRPC)) return;
    if (!engine::Finite(pos) || !engine::Finite(rot) || !std::isfinite(strength)) return;
    CharacterWeapons* w = Weapons();
    if (w && w->HasCurrentWeapon()) w->ThrowFromRPC(pos, rot, strength);
}

// ---------------------------------------------------------------- the jetpack and the grenade

void CharacterMotor::OnStartJetFlying() {
    if (!isMine()) return;
    // The step runs locally before the send, which is why the call leaves this copy out.
    JetStartStep();
    if (engine::NetworkView* v = view(); v && v->viewID() != 0) v->RPC(kOnStartJetFlyingRPC, net::RpcTarget::Others);
}

void CharacterMotor::OnStopJetFlying() {
    if (!isMine()) return;
    JetStopStep();
    if (engine::NetworkView* v = view(); v && v->viewID() != 0) v->RPC(kOnStopJetFlyingRPC, net::RpcTarget::Others);
}

void CharacterMotor::JetStartStep() {
    // From here on VerticalSpeed returns before gravity, and OwnerStep holds the climb speed for
    // as long as the pack runs.
    isJetFlying = true;
    if (CharacterAnimation* a = characterAnimation.get()) a->OnStartFlyingOnJetpack();
    if (JetPack* j = myJetPack.get()) j->StartEngine();
}

void CharacterMotor::JetStopStep() {
    // Gravity applies again from the next VerticalSpeed. This step does not reset the vertical
    // speed, so the climb fades rather than stopping dead.
    isJetFlying = false;
    if (JetPack* j = myJetPack.get()) j->StopEngine();
}

void CharacterMotor::OnStartJetFlyingRPC(const engine::RpcInfo& info) {
    if (FromOwner(info, kOnStartJetFlyingRPC)) JetStartStep();
}

void CharacterMotor::OnStopJetFlyingRPC(const engine::RpcInfo& info) {
    if (FromOwner(info, kOnStopJetFlyingRPC)) JetStopStep();
}

// Only the first half of a throw: every copy plays the clip, and the clip's event later calls
// ThrowGrenadeAnimEvent, which releases the grenade.
void CharacterMotor::ThrowGrenade() {
    if (!isMine() || !IsAlive() || isInCar) return;
    StartTurn();
    engine::NetworkView* v = view();
    // A successful call to all already ran ThrowGrenadeStep here, so returning avoids a second
    // throw.
    if (v && v->viewID() != 0 && v->RPC(kThrowGrenadeRPC, net::RpcTarget::All)) return;
    ThrowGrenadeStep();  // no room: this copy is the only one
}

void CharacterMotor::ThrowGrenadeStep() {
    if (CharacterAnimation* a = characterAnimation.get()) a->ThrowGrenade();
    GetCharacterEvents(context()).WeaponHidden.Raise(this, true);
}

void CharacterMotor::ThrowGrenadeRPC(const engine::RpcInfo& info) {
    if (FromOwner(info, kThrowGrenadeRPC)) ThrowGrenadeStep();
}

void CharacterMotor::ThrowGrenadeAnimEvent() {
    // The clip plays on every copy and each one raises this event. Only the owner's pose is sent,
    // so that the grenade leaves from the same point everywhere.
    if (!isMine()) return;
    engine::Transform* pivot = grenagePivot.get();
    // Without a pivot the grenade starts one unit above the character's origin and flies along its
    // forward direction.
    const engine::Vector3 pos = pivot ? pivot->position() : transform().position() + engine::Vector3{0, 1, 0};
    const engine::Vector3 dir = pivot ? pivot->forward() : transform().forward();
    engine::NetworkView* v = view();
    if (v && v->viewID() != 0 && v->RPC(kThrowGrenadeEvR, net::RpcTarget::All, pos, dir)) return;
    GetCharacterEvents(context()).GrenadeReleased.Raise(this, pos, dir);
}

void CharacterMotor::ThrowGrenadeEvR(engine::Vector3 pos, engine::Vector3 dir, const engine::RpcInfo& info) {
    if (!FromOwner(info, kThrowGrenadeEvR)) return;
    // A peer's numbers: a grenade at infinity or with no direction is dropped.
    const bool finite = std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z) && std::isfinite(dir.x) &&
                        std::isfinite(dir.y) && std::isfinite(dir.z);
    // A direction shorter than 0.0001 (1e-8 squared) cannot be normalized into anything
    // meaningful.
    if (!finite || dir.sqrMagnitude() < 1e-8f) {
        context().log().Warn("character {}: \"ThrowGrenadeEvR\" with a bad pose dropped", ViewId());
        return;
    }
    // Normalized so that the length a peer sent has no effect on the throw: a direction of length
    // 3 is passed on just like one of length 1.
    GetCharacterEvents(context()).GrenadeReleased.Raise(this, pos, dir.normalized());
}

}  // namespace game
