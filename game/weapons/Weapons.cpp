/*
 * Reads the weapon table from JSON, fires, reloads and counts rounds for one weapon, and keeps the
 * set of weapons a character carries. PlayerWeaponManager passes shoot, throw, reload and melee
 * calls on to CurrentWeapon, which turns them into pooled bullets, sounds and character events. A
 * plain gun makes its bullets in PushBullet itself; SyncShootGun has the owner's copy pick the
 * pose and hand it to the holder, and ShootFromRPC then makes the bullet. Awake has to fill the
 * magazines through Prepare and Start has to sort the guns into ActiveGuns and InactiveGuns before
 * the owner can select one. Selection travels by weapon id, as an RPC when in a room.
 */
#include "game/weapons/Weapons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/render/Renderers.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterCalls.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/catalog/DataModel.h"
#include "game/core/MatchState.h"
#include "game/persistence/StorageController.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/SpecialWeapons.h"
#include "game/weapons/WeaponsPoolManager.h"

namespace game {

namespace {

// Stands for a magazine that does not run down: a weapon with capacity 0 in its data gets this
// count, and PushBullet takes no round from it.
constexpr int kNoCapacity = 9999;

// The position in kNames is the enum value, so the list has to keep the order of BulletType:
// "Missile1" at index 2 becomes the value 2. The match is exact, case included.
std::optional<BulletType> BulletTypeFromName(const std::string& name) {
    static constexpr std::array<const char*, kBulletTypeCount> kNames = {
        "SmallBullet", "BigBullet", "Missile1", "BigBullet2", "Grenade", "SingleTank1", "DoubleTank1",
        "FireBall", "Bottle", "MolotovBottle", "BigBarrelBomb", "SciFi01", "SciFi02", "HotDog"};
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i]) return static_cast<BulletType>(i);
    return std::nullopt;
}

// The values of the last weapons file read into a context, for lookups by id.
struct LoadedWeaponData {
    // Each successful read replaces the whole list, so a pointer got from FindWeaponData must not
    // be kept across another LoadWeaponData on the same context.
    std::vector<WeaponData> weapons;
};

// Indexed by the value of WeaponRange in both directions, so the order here has to follow the
// enum.
constexpr std::array<std::string_view, 4> kRangeNames = {"melee", "close", "middle", "far"};

// Offline mode counts as not being in a room, so callers then act locally instead of sending an
// RPC.
bool InRoom(engine::Context& ctx) {
    auto* net = engine::GetNetwork(ctx);
    return net && net->client().InRoom() && !net->client().OfflineMode();
}

}  // namespace

// A bad entry is logged and skipped while the others still load. A file that cannot be read, or
// has no "Weapons" array, gives an empty result and leaves the table of an earlier load in place.
std::vector<WeaponData> LoadWeaponData(engine::Context& ctx, const std::string& path) {
    using nlohmann::json;
    std::vector<WeaponData> out;
    std::ifstream in(path);
    if (!in) {
        ctx.log().Error("weapons: {} cannot be read", path);
        return out;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so fails the check below.
    const json doc = json::parse(buf.str(), nullptr, false);
    if (!doc.is_object() || !doc.contains("Weapons") || !doc["Weapons"].is_array()) {
        ctx.log().Error("weapons: {} has no \"Weapons\" list", path);
        return out;
    }
    for (const json& e : doc["Weapons"]) {
        // at() throws when a key is missing or has the wrong type, which makes these fields
        // required. The entry joins the list only after its last check, so a half-filled one never
        // gets in.
        try {
            WeaponData d;
            d.id = e.at("id").get<std::string>();
            auto type = BulletTypeFromName(e.at("bulletType").get<std::string>());
            if (!type) throw std::runtime_error("unknown bulletType");
            d.bulletType = *type;
            d.bulletDamage = e.at("bulletDamage").get<int>();
            for (const json& p : e.at("bulletPivots")) d.bulletPivots.push_back({p.at(0), p.at(1), p.at(2)});
            const std::string st = e.at("shootType").get<std::string>();
            // An unknown shootType quietly becomes SingleOne, whereas an unknown bulletType,
            // script or range rejects the entry.
            d.shootType = st == "AllAtOne" ? ShootType::AllAtOne : st == "ByQueue" ? ShootType::ByQueue : ShootType::SingleOne;
            d.shootBtnMode = e.at("shootBtnMode").get<std::string>() == "ShootOnUp" ? 1 : 0;
            d.magazineCapacity = e.at("magazineCapacity").get<int>();
            d.totalAmmoCount = e.at("totalAmmoCount").get<int>();
            const json& ed = e.at("errorDelta");
            d.errorDelta = {ed.at(0), ed.at(1), ed.at(2)};
            // From here on most keys are optional: value() supplies the default when the key is
            // absent, but still throws, and so drops the entry, when the key holds the wrong type.
            d.isLoopSound = e.value("isLoopSound", false);
            d.isLoopShooting = e.value("isLoopShooting", false);
            d.hasShootCycle = e.value("hasShootCycle", false);
            d.shootSound = e.value("shootSound", "");
            d.reloadSound = e.value("reloadSound", "");
            d.dryFireSound = e.value("dryFireSound", "");
            d.muzzleFlash = e.value("muzzleFlash", false);
            d.shells = e.value("shells", false);
            d.weaponIndexForAnimator = e.value("weaponIndexForAnimator", 0);
            d.hasSniperMode = e.value("hasSniperMode", false);
            d.melee = e.value("melee", false);
            d.script = e.value("script", std::string());
            if (!d.script.empty() && !IsWeaponScript(d.script)) throw std::runtime_error("unknown script \"" + d.script + "\"");
            d.fireRate = e.value("fireRate", WeaponData::kDefaultFireRate);
            const std::string range = e.value("range", std::string(WeaponRangeName(WeaponRange::Middle)));
            auto r = ParseWeaponRange(range);
            if (!r) throw std::runtime_error("unknown range \"" + range + "\"");
            d.range = *r;
            if (d.magazineCapacity < 0 || d.bulletDamage < 0) throw std::runtime_error("negative count");
            // A rate of 0 would freeze the attack clip; a huge one would fire every frame.
            if (!std::isfinite(d.fireRate) || d.fireRate <= 0 || d.fireRate > 60) throw std::runtime_error("fireRate out of (0, 60]");
            out.push_back(std::move(d));
        } catch (const std::exception& ex) {
            ctx.log().Error("weapons: {}: an entry skipped: {}", path, ex.what());
        }
    }
    // The context keeps its own copy for lookups by id; the caller's vector is independent of it.
    ctx.Static<LoadedWeaponData>().weapons = out;
    return out;
}

// Null before the first load and for an unknown id. If two entries share an id, the earlier one
// wins.
const WeaponData* FindWeaponData(engine::Context& ctx, std::string_view weaponId) {
    const LoadedWeaponData* loaded = ctx.FindStatic<LoadedWeaponData>();
    if (!loaded) return nullptr;
    for (const WeaponData& d : loaded->weapons)
        if (d.id == weaponId) return &d;
    return nullptr;
}

std::optional<WeaponRange> ParseWeaponRange(std::string_view text) {
    for (size_t i = 0; i < kRangeNames.size(); ++i)
        if (text == kRangeNames[i]) return static_cast<WeaponRange>(i);
    return std::nullopt;
}

// There is no range check, so the argument has to be one of the four enumerators.
std::string_view WeaponRangeName(WeaponRange range) { return kRangeNames[static_cast<size_t>(range)]; }

WeaponRange WeaponRangeOf(engine::Context& ctx, std::string_view weaponId) {
    const WeaponData* d = FindWeaponData(ctx, weaponId);
    return d ? d->range : WeaponRange::Middle;
}

// ---------------------------------------------------------------- one weapon

int BaseWeaponScript::parentViewID() const {
    const engine::NetworkView* v = parentNetworkView.get();
    return v ? v->viewID() : 0;
}

// A weapon without a network view counts as the local player's. SyncShootGun::ownedHere gives the
// opposite answer in that case, so the two cannot be swapped.
bool BaseWeaponScript::isMine() const {
    const engine::NetworkView* v = parentNetworkView.get();
    return !v || v->isMine();
}

// Takes effect once; a later call leaves the current ammo alone.
void BaseWeaponScript::Prepare() {
    if (prepared_) return;
    prepared_ = true;
    magazineCapacity = data.magazineCapacity == 0 ? kNoCapacity : data.magazineCapacity;
    totalAmmoCount = data.totalAmmoCount;
    ammo = magazineCapacity;
    // The first magazine comes out of the total: capacity 30 with a total of 90 starts with 30
    // loaded and 60 in reserve.
    totalAmmoCount -= magazineCapacity;  // may go negative: a weapon with no capacity never reloads
    if (!shootSound) {
        auto* s = gameObject().AddComponent<engine::AudioSource>();
        s->spatialBlend = 1;
        s->minDistance = 2;
        s->maxDistance = 40;
        shootSound = s;
    }
}

// Switching a weapon off and on cancels a reload in progress: a late OnReloadFinished then finds
// isReloading false and moves no rounds.
void BaseWeaponScript::OnEnable() {
    isReloading = false;
    ShowAmmo();
}

// Only the owner's copy reports, so the counts of other members' weapons do not reach the
// listeners.
void BaseWeaponScript::ShowAmmo() {
    CharacterMotor* m = player.get();
    if (m && isMine()) GetCharacterEvents(context()).AmmoChanged.Raise(m, ammo, totalAmmoCount);
}

// A one-shot leaves the source's own clip alone, while the other path makes the sound the source's
// clip, which suits a loop that StopShooting ends. An empty name plays nothing.
void BaseWeaponScript::PlayClip(const std::string& name, bool oneShot) {
    engine::AudioSource* s = shootSound.get();
    if (!s || name.empty()) return;
    if (oneShot) {
        s->PlayOneShot(name);
    } else if (s->SetClip(name)) {
        s->Play();
    }
}

// Fires nothing by itself: it turns the weapon on and starts a looping sound if rounds are loaded.
// The bullets come from later PushBullet calls.
void BaseWeaponScript::StartShooting(float /*holdStrength*/) {
    gameObject().SetActive(true);
    if (engine::AudioSource* s = shootSound.get()) {
        s->loop = data.isLoopSound;
        if (data.isLoopSound && ammo > 0) PlayClip(data.shootSound, false);
    }
}

// Ignored during a reload, so isShooting and the sound stay as they are until a stop that comes
// after it.
void BaseWeaponScript::StopShooting() {
    if (!isReloading) {
        isShooting = false;
        if (engine::AudioSource* s = shootSound.get(); s && data.isLoopSound) s->Stop();
    }
}

// Handles one shoot event. With 3 rounds loaded, three pushes fire and bring ammo to 0, and the
// fourth calls Reload instead of firing.
void BaseWeaponScript::PushBullet() {
    if (data.melee) return;  // swung weapons hit through the melee event
    if (ammo == 0) {
        Reload();
        return;
    }
    if (ammo < 0) {
        if (engine::AudioSource* s = shootSound.get()) s->Stop();
        PlayClip(data.dryFireSound, true);
        ++dryFires;
        return;
    }
    if (!data.isLoopSound) PlayClip(data.shootSound, true);
    const size_t n = data.bulletPivots.size();
    // Leaving here also means no round is spent and WeaponFired is not raised.
    if (n == 0) return;  // a weapon without a muzzle fires nothing
    switch (data.shootType) {
        case ShootType::SingleOne: CreateBullet(0); break;
        // CreateBullet advances the counter, so with two pivots successive shots use 0, 1, 0, 1.
        case ShootType::ByQueue: CreateBullet(static_cast<size_t>(shootedBulletsCount) % n); break;
        // A volley costs a single round: three pivots make three bullets and add 3 to
        // shootedBulletsCount, but ammo drops by 1.
        case ShootType::AllAtOne:
            for (size_t i = 0; i < n; ++i) CreateBullet(i);
            break;
    }
    // One round per push, so the magazine empties and the reload has something to refill.
    if (magazineCapacity != kNoCapacity) --ammo;
    // Raised on any copy that has a player, unlike AmmoChanged, which is kept to the owner's.
    if (CharacterMotor* m = player.get()) {
        ++m->shotsFired;
        GetCharacterEvents(context()).WeaponFired.Raise(m, ID());
    }
    ShowAmmo();
}

void BaseWeaponScript::CreateBullet(size_t pivot) {
    isShooting = true;
    ++shootedBulletsCount;
    WeaponsPoolManager* pool = WeaponsPoolManager::instance(context());
    if (!pool) return;
    const engine::Vector3 from = transform().TransformPoint(data.bulletPivots[pivot]);
    engine::Vector3 dir = transform().forward();
    // The owner's shot goes from the muzzle to the aim point, which makes up for the muzzle
    // sitting beside the line of sight. Other copies have no aim point and use the weapon's
    // forward. An aim point within 0.001 units of the muzzle gives no usable direction, so forward
    // serves there too.
    if (isMine() && hasAimPoint && (aimPoint - from).sqrMagnitude() > 1e-6f) dir = aimPoint - from;
    engine::Quaternion rot = engine::Quaternion::LookRotation(dir);
    BaseBulletScript* b = pool->Shoot(data.bulletType, from, rot, parentViewID(), isMine());
    if (!b) return;
    // errorDelta is the full width of the spread, half to each side: a delta of 4 and a draw of
    // 0.75 add 1 to the angle, a draw of 0.25 takes 1 away. Roll is left alone.
    engine::Random& r = context().random();
    const engine::Vector3 e = b->transform().localEulerAngles();
    b->transform().SetLocalEulerAngles({e.x + data.errorDelta.x * (r.value() - 0.5f),
                                        e.y + data.errorDelta.y * (r.value() - 0.5f), e.z});
    currentBullet = b;
    b->SetDamage(data.bulletDamage);
}

// Replays a shot at a given pose: no ammo is spent and no spread is added. The sound starts only
// if the source is silent, so quick shots do not pile up on it.
void BaseWeaponScript::ShootFromRPC(engine::Vector3 pos, engine::Vector3 rot) {
    WeaponsPoolManager* pool = WeaponsPoolManager::instance(context());
    if (!pool) return;
    currentBullet = pool->Shoot(data.bulletType, pos, engine::Quaternion::Euler(rot), parentViewID(), isMine());
    if (engine::AudioSource* s = shootSound.get(); s && !s->isPlaying()) PlayClip(data.shootSound, true);
}

// Only begins the reload; the rounds move in OnReloadFinished. With no reserve left it stops the
// shooting and clicks instead.
void BaseWeaponScript::Reload() {
    if (ammo == magazineCapacity) return;
    if (totalAmmoCount > 0) {
        isReloading = true;
        CharacterMotor* m = player.get();
        if (m && isMine()) {
            GetCharacterEvents(context()).WeaponReloadStarted.Raise(m, ID());
            // In a room the animation is started by the RPC, which goes to everyone; the direct
            // call serves when none is sent, so it is not started twice.
            engine::NetworkView* v = parentNetworkView.get();
            if (v && InRoom(context())) v->RPC(kReloadR, net::RpcTarget::All);
            else if (CharacterAnimation* a = m->characterAnimation.get()) a->ReloadR();
        }
        PlayClip(data.reloadSound, true);
        return;
    }
    context().log().Info("totalAmmoCount = 0");
    StopShooting();
    PlayClip(data.dryFireSound, true);
    ++dryFires;
}

// The reserve test also turns away a weapon whose total Prepare left negative.
bool BaseWeaponScript::CanReload() const {
    return !isReloading && !data.melee && ammo < magazineCapacity && totalAmmoCount > 0;
}

void BaseWeaponScript::OnReloadFinished() {
    // A finish without a reload under way is ignored, so a repeated call cannot fill the magazine
    // twice.
    if (!isReloading) return;
    isReloading = false;
    // Tops the magazine up: a reload asked with rounds still in it keeps them.
    const int have = std::max(0, ammo);
    // Limited by both the gap and the reserve: capacity 30 with 12 loaded and 10 in reserve takes
    // 10, giving 22 and 0. The outer max keeps the result at 0 when the reserve is negative or the
    // magazine is overfull.
    const int take = std::max(0, std::min(magazineCapacity - have, totalAmmoCount));
    ammo = have + take;
    totalAmmoCount -= take;
    ShowAmmo();
    if (CharacterMotor* m = player.get()) {
        if (isMine()) GetCharacterEvents(context()).WeaponReloaded.Raise(m, ID());
        // Resumes firing if the character is still shooting, for weapons that allow it.
        if (m->isNowShooting && continueSootAfterReload) StartShooting(0);
    }
}

// The bonus goes straight into the loaded rounds, not the reserve, and is not capped, so ammo may
// exceed magazineCapacity.
bool BaseWeaponScript::OnFindAmmo() {
    ammo += _findedAmmoBonusCount;
    ShowAmmo();  // the counter would show the old count until the next shot
    return true;
}

void BaseWeaponScript::OnFindPickupGun() {
    totalAmmoCount += magazineCapacity;
    if (!gameObject().activeSelf()) {
        const int take = std::max(0, std::min(magazineCapacity, totalAmmoCount));
        ammo = take;
        totalAmmoCount -= take;
    }
    ShowAmmo();
}

// ---------------------------------------------------------------- owner-decided gun

bool SyncShootGun::ownedHere() const {
    const engine::NetworkView* v = parentNetworkView.get();
    return v && v->isMine();
}

void SyncShootGun::StartShooting(float holdStrength) {
    BaseWeaponScript::StartShooting(holdStrength);
    // A repeated start while the cycle runs must not reset the timer, or calling it often would
    // fire faster than fireRate.
    if (!cycles || cycling_) return;
    cycling_ = ammo > 0;
    untilNextShot_ = 0;  // the first round leaves at once
}

// The cycle ends even during a reload, when the base call does nothing.
void SyncShootGun::StopShooting() {
    BaseWeaponScript::StopShooting();
    cycling_ = false;
}

void SyncShootGun::Update() {
    if (!cycling_) return;
    // Guards the division below, since a rate that is zero, negative or not finite would give no
    // usable interval.
    const float rate = std::isfinite(data.fireRate) && data.fireRate > 0 ? data.fireRate : WeaponData::kDefaultFireRate;
    // At 10 shots per second the interval is 0.1 s. A frame of 0.25 s starting from 0 gives -0.25,
    // fires three times and ends at 0.05, so the next shot is due 0.05 s later.
    untilNextShot_ -= context().time().deltaTime;
    // A long frame fires what it covered, but never a burst of more than a few.
    for (int n = 0; untilNextShot_ <= 0 && n < 4; ++n) {
        PushBulletEvent();
        untilNextShot_ += 1 / rate;
    }
    // Drops the time that four shots did not cover. At 10 per second a 1 s frame ends at -0.6;
    // without the reset, the following frames would fire bursts to catch up.
    if (untilNextShot_ < 0) untilNextShot_ = 0;
}

// Makes the bullet for a relayed shot, with pos and rot as PushBulletEvent measured them in world
// space. It leaves ammo and shootedBulletsCount alone, as those were counted when the shot was
// decided.
void SyncShootGun::ShootFromRPC(engine::Vector3 pos, engine::Vector3 rot) {
    WeaponsPoolManager* pool = WeaponsPoolManager::instance(context());
    if (!pool) return;
    isShooting = true;
    BaseBulletScript* b = pool->Shoot(data.bulletType, pos, engine::Quaternion::Euler(rot), parentViewID(), ownedHere());
    currentBullet = b;
    if (engine::AudioSource* s = shootSound.get(); s && !s->isPlaying()) PlayClip(data.shootSound, true);
    // A pooled round keeps the damage of its last use; a gun bullet also picks its target here.
    if (b) b->SetDamage(data.bulletDamage);
    if (engine::ParticleSystem* flash = muzzleFlash.get()) {
        flash->Clear();
        flash->Emit(5);
    }
}

// Decides a shot but makes no bullet: it spends the round and gives the muzzle pose to the holder,
// whose relay leads to ShootFromRPC.
void SyncShootGun::PushBulletEvent() {
    if (!ownedHere()) return;  // only the owner decides; a holder without a view counts as not mine
    auto* holder = dynamic_cast<IShootable*>(shootRPCDelegate.get());
    if (!holder) return;  // no holder to relay the shot: nothing leaves
    --ammo;  // counted on the owner only, with no floor: the animation starts only while ammo > 0
    const size_t n = data.bulletPivots.size();
    if (n == 0) return;
    // Only ByQueue moves between muzzles here. AllAtOne uses the first one, just as SingleOne
    // does, since one relay carries one pose.
    const size_t pivot = data.shootType == ShootType::ByQueue ? static_cast<size_t>(shootedBulletsCount) % n : 0;
    const engine::Vector3 pos = transform().TransformPoint(data.bulletPivots[pivot]);
    holder->PushBulletForRPC(pos, transform().eulerAngles(), 0);
    ++shootedBulletsCount;
}

// ---------------------------------------------------------------- the set

PlayerWeaponManager::PlayerWeaponManager() { RegisterRpc(kCreateWeaponRPC, &PlayerWeaponManager::CreateWeaponRPC); }

CharacterMotor* PlayerWeaponManager::motor() const { return GetComponent<CharacterMotor>(); }

// The search includes inactive objects, which matters because Awake switches the guns off. The
// result is kept once it is not empty, so guns added to the container later are not seen.
const std::vector<BaseWeaponScript*>& PlayerWeaponManager::AllGuns() {
    if (all_.empty()) {
        if (engine::GameObject* c = InActiveGunsContainer.get()) all_ = c->GetComponentsInChildren<BaseWeaponScript>(true);
    }
    return all_;
}

BaseWeaponScript* PlayerWeaponManager::GetGunById(const std::string& id) {
    for (BaseWeaponScript* w : AllGuns())
        if (w->ID() == id) return w;
    return nullptr;
}

std::vector<std::string> PlayerWeaponManager::ActiveGunIds() const {
    std::vector<std::string> ids;
    for (const auto& r : ActiveGuns)
        if (const BaseWeaponScript* w = r.get()) ids.push_back(w->ID());
    return ids;
}

// Gives each gun its player and view, fills its magazine, and hides it until Show picks one.
void PlayerWeaponManager::Awake() {
    CharacterMotor* m = motor();
    for (BaseWeaponScript* w : AllGuns()) {
        w->player = m;
        w->parentNetworkView = GetComponent<engine::NetworkView>();
        w->Prepare();
        w->gameObject().SetActive(false);
    }
}

void PlayerWeaponManager::Start() {
    CharacterMotor* m = motor();
    const bool mine = !m || m->isMine();
    // The shop records are the catalog's (the template may be built before the catalog loads).
    const DataModel* dm = DataModel::instance();
    for (BaseWeaponScript* w : AllGuns())
        if (const WeaponEntry* e = dm ? dm->GetWeaponById(w->ID()) : nullptr) w->shopItem = e->shopItem;
    // A bot holds the guns its roster drew (its instantiation data), not the person's purchases.
    const bool bot = m && m->isBot();
    auto holds = [&](const BaseWeaponScript* w) {
        if (!bot) return w->shopItem.IsBought();
        const auto& guns = m->loadout.botGuns;
        return std::find(guns.begin(), guns.end(), w->ID()) != guns.end();
    };
    for (BaseWeaponScript* w : AllGuns()) {
        // On a copy that is not the owner's, everything goes into InactiveGuns, which is the list
        // CreateWeapon searches there.
        if (mine && holds(w)) ActiveGuns.push_back(w);
        else InactiveGuns.push_back(w);
    }
    // Other copies choose nothing themselves; they show a weapon when the owner's CreateWeaponRPC
    // arrives.
    if (!mine) return;
    if (bot) {
        if (!m->loadout.botGuns.empty()) SelectWeaponById(m->loadout.botGuns.front());
        return;
    }
    // Calls Show directly because SelectWeaponById accepts only guns in ActiveGuns; no RPC is sent
    // for this choice.
    if (GetMatchState(context()).gameType == GameMode::FunPhysics && gravityGun) {
        Show(gravityGun.get());
        return;
    }
    SelectWeaponById(StorageController::SelectedGun());
}

// Passing null hides the current weapon and leaves the character unarmed, with no event raised.
void PlayerWeaponManager::Show(BaseWeaponScript* w) {
    if (BaseWeaponScript* cur = CurrentWeapon.get(); cur && cur != w) cur->gameObject().SetActive(false);
    CurrentWeapon = w;
    if (!w) return;
    // Set before the weapon is switched on, because its OnEnable reports the ammo and asks isMine,
    // which depends on this view.
    w->parentNetworkView = GetComponent<engine::NetworkView>();
    w->gameObject().SetActive(true);
    WeaponSwitched.Raise(w);
    CharacterMotor* m = motor();
    if (!m) return;
    if (CharacterAnimation* a = m->characterAnimation.get()) {
        a->UpdateWeaponIndex(static_cast<float>(w->data.weaponIndexForAnimator));
        a->SetShotsPerSecond(w->data.fireRate);
    }
    GetCharacterEvents(context()).WeaponChanged.Raise(m, w->ID());
}

void PlayerWeaponManager::SelectWeaponById(const std::string& id) {
    // The owner names only a weapon it owns (else its first one), so every copy shows what the
    // owner holds rather than the id asked for.
    std::string chosen = id;
    if (CharacterMotor* m = motor(); !m || m->isMine()) {
        const BaseWeaponScript* pick = nullptr;
        for (auto& r : ActiveGuns)
            if (const BaseWeaponScript* w = r.get(); w && w->ID() == id) pick = w;
        if (!pick && !ActiveGuns.empty()) pick = ActiveGuns.front().get();
        if (!pick) return;  // nothing owned: the character stays unarmed
        chosen = pick->ID();
    }
    // The RPC goes to everyone, so in a room this copy switches through CreateWeaponRPC as well,
    // not by a direct call.
    engine::NetworkView* v = GetComponent<engine::NetworkView>();
    if (v && InRoom(context())) v->RPC(kCreateWeaponRPC, net::RpcTarget::All, chosen);
    else CreateWeapon(chosen);
}

// Wraps at both ends: with three guns, a step forward from index 2 gives 0 and a step back from 0
// gives 2. A sign of 0 counts as forward.
void PlayerWeaponManager::SelectNextWeapon(int sign) {
    if (ActiveGuns.empty()) return;
    const int count = static_cast<int>(ActiveGuns.size());
    CurrentWeaponIndex += sign < 0 ? -1 : 1;
    if (CurrentWeaponIndex < 0) CurrentWeaponIndex = count - 1;
    if (CurrentWeaponIndex > count - 1) CurrentWeaponIndex = 0;
    if (BaseWeaponScript* w = ActiveGuns[static_cast<size_t>(CurrentWeaponIndex)].get()) SelectWeaponById(w->ID());
}

// Accepts the change only from the actor who owns the character, so no other member can switch its
// weapon. Without a view there is no owner to compare with, and the call goes through.
void PlayerWeaponManager::CreateWeaponRPC(std::string weaponId, const engine::RpcInfo& info) {
    const engine::NetworkView* v = GetComponent<engine::NetworkView>();
    if (v && info.sender != v->ownerActorNr()) {
        context().log().Warn("character {}: \"CreateWeaponRPC\" from actor {} who does not own it dropped", v->viewID(),
                             info.sender);
        return;
    }
    CreateWeapon(weaponId);
}

void PlayerWeaponManager::CreateWeapon(const std::string& weaponId) {
    CharacterMotor* m = motor();
    const bool mine = !m || m->isMine();
    // The owner chooses among what it owns; the other copies hold everything.
    auto& list = mine ? ActiveGuns : InactiveGuns;
    // The RPC can reach a copy before its Start has sorted the guns; filling the list here lets
    // the id be found.
    if (!sorted_ && list.empty() && !mine) {
        for (BaseWeaponScript* w : AllGuns()) InactiveGuns.push_back(w);
    }
    sorted_ = true;
    BaseWeaponScript* found = nullptr;
    for (auto& r : list)
        if (BaseWeaponScript* w = r.get(); w && w->ID() == weaponId) found = w;
    // An id that is not in the list falls back to the first gun in it.
    if (!found && !list.empty()) found = list.front().get();
    if (!found) return;  // nothing owned: the character stays unarmed
    Show(found);
}

bool PlayerWeaponManager::CurrentIsReloading() const {
    const BaseWeaponScript* w = CurrentWeapon.get();
    return w && w->isReloading;
}

std::string PlayerWeaponManager::CurrentGunId() const {
    const BaseWeaponScript* w = CurrentWeapon.get();
    return w ? w->ID() : std::string();
}

// Only the owner's copy passes on an aim point; without one, CreateBullet fires along the weapon's
// forward.
void PlayerWeaponManager::StartShooting(float holdStrength) {
    if (BaseWeaponScript* w = CurrentWeapon.get()) {
        if (CharacterMotor* m = motor(); m && m->isMine()) {
            w->aimPoint = bulletTargetPoint;
            w->hasAimPoint = true;
        }
        w->StartShooting(holdStrength);
    }
}

void PlayerWeaponManager::StopShooting() {
    if (BaseWeaponScript* w = CurrentWeapon.get()) w->StopShooting();
}

// A shoot event that arrives while the weapon is hidden or disabled is dropped. The aim point is
// refreshed on each push, since the target may have moved after StartShooting.
void PlayerWeaponManager::PushBullet() {
    BaseWeaponScript* w = CurrentWeapon.get();
    if (!w || !w->gameObject().activeInHierarchy() || !w->enabled()) return;
    if (CharacterMotor* m = motor(); m && m->isMine()) {
        w->aimPoint = bulletTargetPoint;
        w->hasAimPoint = true;
    }
    w->PushBullet();
}

// Uses whatever weapon this copy currently shows, so the weapon change has to be applied before
// the shots that follow it.
void PlayerWeaponManager::ShootFromRPC(engine::Vector3 pos, engine::Vector3 rot) {
    if (BaseWeaponScript* w = CurrentWeapon.get()) w->ShootFromRPC(pos, rot);
}

void PlayerWeaponManager::ThrowFromRPC(engine::Vector3 pos, engine::Vector3 rot, float strength) {
    if (BaseWeaponScript* w = CurrentWeapon.get()) w->ThrowFromRPC(pos, rot, strength);
}

// Shooting is stopped first so that a looping sound or firing cycle does not outlast the hiding.
// CurrentWeapon is kept, which lets OnRespawn bring the same gun back.
void PlayerWeaponManager::HideCurrentGun() {
    BaseWeaponScript* w = CurrentWeapon.get();
    if (!w) return;
    w->StopShooting();
    w->gameObject().SetActive(false);
    if (CharacterMotor* m = motor()) GetCharacterEvents(context()).WeaponHidden.Raise(m, true);
}

void PlayerWeaponManager::OnRespawn() {
    BaseWeaponScript* w = CurrentWeapon.get();
    if (!w) return;
    w->gameObject().SetActive(true);
    if (CharacterMotor* m = motor()) GetCharacterEvents(context()).WeaponHidden.Raise(m, false);
}

void PlayerWeaponManager::OnReloadFinished() {
    if (BaseWeaponScript* w = CurrentWeapon.get()) w->OnReloadFinished();
}

void PlayerWeaponManager::OnReload() {
    if (BaseWeaponScript* w = CurrentWeapon.get()) w->OnReload();
}

bool PlayerWeaponManager::ContinueAfterReload() const {
    const BaseWeaponScript* w = CurrentWeapon.get();
    return w && w->continueSootAfterReload;
}

// The reload a player asks for: CanReload filters out a full magazine or an empty reserve, so the
// request then does nothing, where BaseWeaponScript::Reload would click on an empty reserve.
void PlayerWeaponManager::Reload() {
    CharacterMotor* m = motor();
    if (m && (!m->isMine() || !m->IsAlive())) return;
    BaseWeaponScript* w = CurrentWeapon.get();
    if (w && w->gameObject().activeInHierarchy() && w->CanReload()) w->Reload();
}

// Only the living owner's copy applies the hit, so one swing does not count once per member. The
// cast gives null for a gun, which makes the event harmless there.
void PlayerWeaponManager::ApplyMeleeAttack() {
    if (CharacterMotor* m = motor(); m && (!m->isMine() || !m->IsAlive())) return;
    auto* w = dynamic_cast<BaseMeleeWeapon*>(CurrentWeapon.get());
    if (w && w->gameObject().activeInHierarchy() && w->enabled()) w->ApplyDamege();
}

bool PlayerWeaponManager::OnFindAmmo() {
    BaseWeaponScript* w = CurrentWeapon.get();
    return w && w->OnFindAmmo();
}

// The first pickup moves the gun to ActiveGuns without switching to it; picking up one already
// carried adds ammunition instead. The loop has to end right after erase, which invalidates the
// iterator.
void PlayerWeaponManager::PickupThisGun(const std::string& gunId) {
    for (auto it = InactiveGuns.begin(); it != InactiveGuns.end(); ++it) {
        if (BaseWeaponScript* w = it->get(); w && w->ID() == gunId) {
            ActiveGuns.push_back(w);
            InactiveGuns.erase(it);
            return;
        }
    }
    for (auto& r : ActiveGuns)
        if (BaseWeaponScript* w = r.get(); w && w->ID() == gunId) {
            w->OnFindPickupGun();
            return;
        }
}

}  // namespace game
