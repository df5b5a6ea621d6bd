/*
 * Places advertising signs on map walls and opens their address when the local player hits one.
 * EnableAdsBillboards installs a hook that runs after a map is built; it asks FindBillboardSpots
 * for wall positions and passes each to CreateBillboard. From then on a sign only reacts through
 * Damage, which uses IsLocalPlayersDamage to ignore hits by others.
 */
#include "game/content/AdsCanvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Browser.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "engine/render/Texture.h"
#include "game/character/CharacterMotor.h"
#include "game/content/MapScene.h"
#include "game/match/GameController.h"

namespace game {

using engine::Vector3;

bool IsLocalPlayersDamage(engine::Context& ctx, int fromWhom) {
    // Rejected before the comparisons, so an id of zero can never match a character or vehicle id
    // that is itself zero.
    if (fromWhom == 0) return false;
    GameController* gc = GameController::instance();
    CharacterMotor* me = gc ? gc->OurPlayer.get() : nullptr;
    if (!me) return false;
    if (fromWhom == me->ViewId()) return true;
    // The vehicle it drives: its own member simulates it and fires for it.
    if (fromWhom != me->mySittingCarViewId) return false;
    // Sitting in the vehicle is not enough: its view must also belong to this member, so a
    // passenger does not count as the shooter.
    engine::NetworkService* net = engine::GetNetwork(ctx);
    engine::NetworkView* view = net ? net->FindView(fromWhom) : nullptr;
    return view && view->isMine();
}

void AdsCanvas::Damage(float /*dmg*/, int fromWhom) {
    if (hasOpened || url.empty()) return;
    if (!IsLocalPlayersDamage(context(), fromWhom)) return;
    // Set before the page opens, so further hits on the same sign return at the top. A sign with
    // an empty url never gets this far and stays up.
    hasOpened = true;
    gameObject().SetActive(false);
    engine::OpenURL(context(), url);
}

namespace {
constexpr float kMinWallHeight = 2.5f, kMinWallLength = 4.0f;
// A sign hangs at eye height at most: on a tall building's side, not up in the sky.
constexpr float kMaxSignHeight = 2.5f;
constexpr float kSignDepth = 0.1f;

Vector3 SignSize(const MapPrimitiveData& wall) {
    const float length = std::max(wall.size.x, wall.size.z);
    return {std::min(4.0f, 0.7f * length), std::min(2.0f, 0.6f * wall.size.y), kSignDepth};
}
}  // namespace

std::vector<BillboardSpot> FindBillboardSpots(const MapData& map, int max) {
    std::vector<const MapPrimitiveData*> walls;
    for (const MapPrimitiveData& p : map.geometry) {
        if (p.shape != MapShape::Box || std::abs(p.rotation.x) > 5 || std::abs(p.rotation.z) > 5) continue;
        // A free-standing wall or a building's side: tall enough, and a face long enough.
        if (p.size.y >= kMinWallHeight && std::max(p.size.x, p.size.z) >= kMinWallLength) walls.push_back(&p);
    }
    // Largest face area first: 10 by 3 (30) goes before 6 by 4 (24). The stable sort keeps equal
    // walls in map order, so the same map gives the same spots.
    std::stable_sort(walls.begin(), walls.end(), [](const MapPrimitiveData* a, const MapPrimitiveData* b) {
        return std::max(a->size.x, a->size.z) * a->size.y > std::max(b->size.x, b->size.z) * b->size.y;
    });
    std::vector<BillboardSpot> spots;
    for (const MapPrimitiveData* w : walls) {
        if (static_cast<int>(spots.size()) >= max) break;
        // The broad face: +Z of a wall that runs along X, +X of one that runs along Z.
        const bool alongX = w->size.x >= w->size.z;
        const float yaw = w->rotation.y + (alongX ? 0.0f : 90.0f);
        // Half the wall's thickness, half the sign's depth and a 0.02 gap that keeps the two
        // surfaces apart. A wall 0.4 thick gives 0.2 + 0.05 + 0.02 = 0.27 from its centre.
        const float half = (alongX ? w->size.z : w->size.x) / 2 + kSignDepth / 2 + 0.02f;
        const float rad = yaw * 3.14159265f / 180.0f;
        BillboardSpot s;
        s.yaw = yaw;
        s.size = SignSize(*w);
        const float bottom = w->position.y - w->size.y / 2;
        s.position = w->position + Vector3{std::sin(rad) * half, 0, std::cos(rad) * half};
        // Half the wall's height up from its foot, capped: a wall 3 high puts the centre at 1.5,
        // one 10 high at 2.5.
        s.position.y = bottom + std::min(w->size.y / 2, kMaxSignHeight);
        spots.push_back(s);
    }
    return spots;
}

AdsCanvas* CreateBillboard(engine::Context& ctx, const BillboardSpot& spot, const std::string& url) {
    engine::GameObject* go = ctx.CreateGameObject("AdsCanvas");
    go->transform().SetPosition(spot.position);
    go->transform().SetRotation(engine::Quaternion::Euler({0, spot.yaw, 0}));
    const Vector3 size = spot.size;
    // The collider and the mesh below use the same size, so what can be hit is what is seen.
    go->AddComponent<engine::BoxCollider>(size);
    auto mat = engine::Material::Unlit(engine::Color::white());
    mat->texture = engine::Texture::Stripes(64, 8, engine::Color(1.0f, 0.84f, 0.15f, 1), engine::Color(0.25f, 0.55f, 1.0f, 1));
    mat->name = "AdsCanvas";
    go->AddComponent<engine::MeshRenderer>(engine::Mesh::Box(size), mat);
    auto* sign = go->AddComponent<AdsCanvas>();
    sign->url = url;
    return sign;
}

namespace {
struct AdsBillboardHook {
    bool hooked = false;
    std::string url;
};
}  // namespace

void EnableAdsBillboards(engine::Context& ctx, std::string url) {
    auto& hook = ctx.Static<AdsBillboardHook>();
    // Stored on every call, though the hook is added once. The hook reads the address when a map
    // is built, so a later call changes the signs of later maps, not those already standing.
    hook.url = std::move(url);
    if (hook.hooked) return;
    hook.hooked = true;
    ctx.Static<MapSceneHooks>().afterBuild.push_back([](engine::Context& c, const MapData& map) {
        const std::string& address = c.Static<AdsBillboardHook>().url;
        for (const BillboardSpot& spot : FindBillboardSpots(map)) CreateBillboard(c, spot, address);
    });
}

}  // namespace game
