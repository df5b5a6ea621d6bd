/*
 * Turns match state into on-screen text and bars: a clock string, tags floating over the other
 * players, vehicle health bars and a bar that stands in the world. Join and leave events drive the
 * tags. A join starts a sequence that waits until the local player is ready, then builds the tag
 * and adds it to the shared list; a leave removes it, and the late update places, sizes and hides
 * what the list holds. A tag must be given its name before its health is drawn, because naming it
 * also records the full bar width.
 */
#include "game/ui/HUD.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "engine/render/Camera.h"
#include "engine/ui/UI.h"
#include "game/character/CharacterMotor.h"
#include "game/core/GameContext.h"
#include "game/core/MatchState.h"
#include "game/match/GameController.h"
#include "game/vehicles/Vehicle.h"

namespace game {

namespace ui = engine::ui;

namespace {

constexpr std::array<const char*, 61> kTimeStrings = {
    "00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14", "15",
    "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31",
    "32", "33", "34", "35", "36", "37", "38", "39", "40", "41", "42", "43", "44", "45", "46", "47",
    "48", "49", "50", "51", "52", "53", "54", "55", "56", "57", "58", "59", "60"};

// Kept per context, so two contexts running in one process each have their own current manager.
struct HUDStatics {
    engine::Ref<HUDManager> instance;
};
HUDStatics& S() { return CurrentContext().Static<HUDStatics>(); }

}  // namespace

// Writes minutes and seconds, dropping the fraction and whole hours: 125.9 gives 02:05, and so
// does 3725. Returns false for a negative or non-finite time and leaves the caller's text
// untouched.
bool ClockText(double seconds, std::string& out) {
    if (!std::isfinite(seconds) || seconds < 0) return false;
    const double whole = std::floor(seconds);
    // Converting a double too large for the integer type is undefined, so huge values fall back to
    // zero before the cast.
    const long long total = whole > 1e15 ? 0 : static_cast<long long>(whole);
    const int minutes = static_cast<int>((total / 60) % 60);
    const int secs = static_cast<int>(total % 60);
    out.clear();
    out.append(kTimeStrings[minutes]).append(":").append(kTimeStrings[secs]);
    return true;
}

// ---------------------------------------------------------------- tags

void PlayerUIHUD::SetName(const std::string& name, engine::Color color) {
    if (ui::Text* t = playerName.get()) {
        t->text = ui::EscapeRichText(name);
        t->color = color;
    }
    if (ui::Image* line = hpLine.get()) {
        line->color = color;
        // The present width is taken as full health, so this has to run while the line is still
        // unshrunk.
        initW = ui::RectOf(line->gameObject())->sizeDelta.x;
    }
    hpWidth = initW;
}

HUDManager* HUDManager::instance() { return S().instance.get(); }

void HUDManager::Awake() {
    S().instance = this;
    joinedToken_ = GameController::NewPlayerJoined().Subscribe([this](CharacterMotor* m) { OnNewPlayerConnected(m); });
    leftToken_ = GameController::PlayerDisconnected().Subscribe([this](CharacterMotor* m) { OnPlayerDisconnected(m); });
}

void HUDManager::OnDestroy() {
    // Cleared only when this manager is still the registered one, so destroying an older manager
    // doesn't unregister a newer one.
    if (S().instance.get() == this) S().instance.Reset();
    GameController::NewPlayerJoined().Unsubscribe(joinedToken_);
    GameController::PlayerDisconnected().Unsubscribe(leftToken_);
}

void HUDManager::OnNewPlayerConnected(CharacterMotor* player) {
    if (player) StartSequence(CreateTag(player));
}

PlayerUIHUD* HUDManager::TagOf(int viewId) const {
    for (const auto& h : huds)
        if (PlayerUIHUD* p = h.get(); p && p->id == viewId) return p;
    return nullptr;
}

// Builds the tag over several frames. The player is held by a reference, not a raw pointer,
// because the character may be destroyed while the sequence waits.
engine::Sequence HUDManager::CreateTag(engine::Ref<CharacterMotor> player) {
    if (!player) co_return;
    while (!GameController::instance() || !GameController::instance()->OurPlayer) co_await engine::NextFrame{};
    // No tag before the player has a side: its colour says friend or foe.
    while (GetMatchState(context()).gameType == GameMode::TeamFight && GameController::instance() &&
           GameController::instance()->OurPlayer && GameController::instance()->OurPlayer->myTeam == TeamID::None)
        co_await engine::NextFrame{};
    // Read again after the waits: the check at the top says nothing about the frames since.
    CharacterMotor* m = player.get();
    if (!m) co_return;
    const int id = m->ViewId();
    // The same player can arrive twice, from the join event and from the first scan in UpdateTags.
    // From here to the end nothing waits, so two sequences can't both pass this check for one id.
    if (TagOf(id)) co_return;
    ui::Theme& theme = ui::Theme::Of(context());
    engine::Transform* parent = tagLayer ? &tagLayer->transform() : &transform();
    engine::GameObject* go = ui::CreateObject(parent, "PlayerUIHUD", {160, 44});
    ui::RectTransform* rect = ui::RectOf(*go);
    // Parked off screen until UpdateTags computes a real position.
    rect->Place({0, 0}, {PlayerUIHUD::kOffScreen, PlayerUIHUD::kOffScreen}, {160, 44});
    rect->pivot = {0.5f, 0};  // the tag stands centred on the head's point, not to its right
    auto* tag = go->AddComponent<PlayerUIHUD>();
    tag->player = m;
    tag->target = &m->gameObject();
    tag->id = id;
    ui::Text* name = ui::CreateText(&go->transform(), "", 22, engine::Color::white(), ui::TextAnchor::MiddleCenter, true, {220, 30});
    name->gameObject().AddComponent<ui::Outline>();
    ui::RectOf(name->gameObject())->Place({0.5f, 1}, {0, 0}, {220, 30});
    tag->playerName = name;
    ui::Image* back = ui::CreateImage(&go->transform(), "HPBack", theme.white, engine::Color(0, 0, 0, 0.55f), {104, 12});
    ui::RectOf(back->gameObject())->Place({0.5f, 0}, {0, 2}, {104, 12});
    ui::Image* line = ui::CreateImage(&back->transform(), "HPLine", theme.white, engine::Color::white(), {100, 8});
    ui::RectOf(line->gameObject())->Place({0, 0.5f}, {2, 0}, {100, 8});
    tag->hpLine = line;
    const GameController* gc = GameController::instance();
    // Comes after the line is assigned, since SetName reads its width of 100 as the full width.
    tag->SetName(m->playerInfo.name, gc ? gc->GetTeamColor(m->myTeam) : engine::Color::white());
    huds.emplace_back(tag);
}

void HUDManager::OnPlayerDisconnected(CharacterMotor* player) {
    if (!player) return;
    const int id = player->ViewId();
    for (auto it = huds.begin(); it != huds.end(); ++it) {
        PlayerUIHUD* h = it->get();
        // Matches by view id or by character, and removes the first match only.
        if (h && (h->id == id || h->player.get() == player)) {
            context().Destroy(&h->gameObject());
            huds.erase(it);
            return;
        }
    }
}

void HUDManager::LateUpdate() { UpdateTags(); }

void HUDManager::UpdateTags() {
    const GameController* gc = GameController::instance();
    // Runs once, when the local player first exists, to pick up players who joined before this
    // manager subscribed.
    if (!initialized && gc && gc->OurPlayer) {
        initialized = true;
        for (const auto& other : gc->OtherPlayers)
            if (other) OnNewPlayerConnected(other.get());
    }
    const engine::Camera* cam = engine::Camera::main(context());
    // Screen pixels are divided by the canvas scale to get canvas units: at scale 2, pixel 600
    // becomes 300. The lower limit keeps the division away from zero.
    const float scale = canvas ? std::max(canvas->scaleFactor(), 1e-4f) : 1.0f;
    const double now = context().time().time;
    for (auto it = huds.begin(); it != huds.end(); ++it) {
        PlayerUIHUD* h = it->get();
        CharacterMotor* m = h ? h->player.get() : nullptr;
        if (!h || !h->target || !m) {
            // One gone tag a frame; the rest wait for the next.
            if (h) context().Destroy(&h->gameObject());
            // Erasing invalidates the loop's iterator, so the function returns at once and the
            // tags after this one keep last frame's state.
            huds.erase(it);
            return;
        }
        // A tag stays visible only for a short window after its player was last at gunpoint.
        h->shown = now - m->lastAtGunPointTime < kSeenWindow;
        h->gameObject().SetActive(h->shown);
        const float maxHP = std::max(1.0f, static_cast<float>(m->playerInfo.max_hp));
        h->hpWidth = h->initW * m->HP() / maxHP;
        if (ui::Image* line = h->hpLine.get()) {
            ui::RectTransform* r = ui::RectOf(line->gameObject());
            r->sizeDelta = {h->hpWidth, r->sizeDelta.y};
        }
        // Stays off screen when there is no camera, the player is dead or the point lies behind
        // the camera.
        engine::Vector2 pos{PlayerUIHUD::kOffScreen, PlayerUIHUD::kOffScreen};
        if (cam && m->IsAlive()) {
            engine::Transform* anchor = m->HudPivot();
            // Without a pivot, a point two units above the character's origin stands in for the
            // head.
            const engine::Vector3 world = anchor ? anchor->position() : m->transform().position() + engine::Vector3(0, 2, 0);
            const engine::Vector3 sp = cam->WorldToScreenPoint(world);
            if (sp.z > 0) pos = {sp.x / scale, sp.y / scale};
        }
        h->position = pos;
        ui::RectOf(h->gameObject())->anchoredPosition = pos;
    }
}

// ---------------------------------------------------------------- vehicle bar, world bar

engine::Color HUDInfo::BarColor(float k) {
    // The limits are strict: exactly a quarter is already amber, and exactly half is green.
    if (k < 0.25f) return {0.9f, 0, 0, 1};
    if (k < 0.5f) return {0.9f, 0.6f, 0, 1};
    return {0.1f, 0.9f, 0, 1};
}

void HUDInfo::UpdateView(float curHP, float maxHP) {
    const float k = maxHP > 0 ? curHP / maxHP : 0;
    barColor = BarColor(k);
    ui::Image* img = armorCountImage.get();
    const float w = img ? ui::RectOf(img->gameObject())->sizeDelta.x : 0;
    // The bar slides left by the missing share instead of shrinking: at width 200 and three
    // quarters health the offset is -50, at full health 0.
    barOffset = k * w - w;
    if (img) {
        ui::RectTransform* r = ui::RectOf(img->gameObject());
        r->anchoredPosition = {barOffset, r->anchoredPosition.y};
        img->color = barColor;
    }
}

void HUDInfo::Show(bool show) { gameObject().SetActive(show); }

void HUDInfo::SetName(const std::string& name) {
    if (ui::Text* t = item_name.get()) t->text = ui::EscapeRichText(name);
}

void CarHPWidget::Follow(Vehicle* vehicle) {
    car = vehicle;
    // Minus one means nothing is shown yet; LateUpdate relies on it too.
    shownHP = -1;
    if (engine::GameObject* p = panel.get()) p->SetActive(vehicle != nullptr);
    if (vehicle) UpdateView();
}

void CarHPWidget::UpdateView() {
    const Vehicle* v = car.get();
    if (!v) return;
    shownHP = v->hp();
    shownMax = v->maxHP;
    // Clamped so the bar neither slides past its own width nor moves right of its full position.
    const float k = shownMax > 0 ? std::clamp(shownHP / shownMax, 0.0f, 1.0f) : 0;
    barColor = HUDInfo::BarColor(k);
    ui::Image* img = armorCountImage.get();
    const float w = img ? ui::RectOf(img->gameObject())->sizeDelta.x : 0;
    barOffset = k * w - w;
    if (img) {
        ui::RectTransform* r = ui::RectOf(img->gameObject());
        r->anchoredPosition = {barOffset, r->anchoredPosition.y};
        img->color = barColor;
    }
}

void CarHPWidget::LateUpdate() {
    if (!car) {
        // The car is gone (blown up, removed): nothing to show.
        if (shownHP >= 0) Follow(nullptr);
        return;
    }
    // Redraws only when the health or its maximum has changed since the last draw.
    if (car->hp() != shownHP || car->maxHP != shownMax) UpdateView();
}

void HPBar::Start() {
    // The full width is kept here because UpdateHP overwrites the line's size; scaling from the
    // current width would compound the loss.
    if (ui::Image* l = HPLine.get()) initWidth = ui::RectOf(l->gameObject())->sizeDelta.x;
}

void HPBar::LateUpdate() {
    const engine::Camera* cam = engine::Camera::main(context());
    if (!cam) return;
    // Only the camera's yaw is copied, so the bar faces the view but stays upright when the camera
    // pitches.
    const float yaw = cam->transform().rotation().eulerAngles().y;
    transform().SetRotation(engine::Quaternion::Euler({0, yaw, 0}));
}

void HPBar::SetPlayerName(const std::string& name) {
    if (ui::Text* t = playerName.get()) t->text = ui::EscapeRichText(name);
}

void HPBar::SetTeamName(TeamID team) {
    // A player without a team gets neither label nor icon.
    const bool any = team != TeamID::None;
    if (ui::Text* t = teamName.get()) {
        t->gameObject().SetActive(any);
        const GameController* gc = GameController::instance();
        if (gc) t->color = gc->GetTeamColor(team);
    }
    if (ui::Image* i = teamIcon.get()) i->gameObject().SetActive(any);
}

void HPBar::UpdateHP(float hp, float maxHP) {
    if (ui::Image* l = HPLine.get()) {
        ui::RectTransform* r = ui::RectOf(l->gameObject());
        // A maximum of zero or less empties the bar instead of dividing by it.
        r->sizeDelta = {maxHP > 0 ? initWidth * hp / maxHP : 0, r->sizeDelta.y};
    }
}

void HPBar::Show(bool show) { gameObject().SetActive(show); }

}  // namespace game
