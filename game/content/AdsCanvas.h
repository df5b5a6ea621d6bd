#pragma once
// Billboards on the maps: a sign on a wall that opens its web address the first time the local
// player's own shot or blast hits it, then goes away.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"
#include "game/character/Health.h"
#include "game/content/MapData.h"

namespace engine { class Context; class GameObject; }

namespace game {

// Where our signs lead: the game's own page.
inline constexpr const char* kHouseBillboardUrl = "https://tumbletown.example/play";

class AdsCanvas : public engine::Component, public IDamageReciver {
public:
    std::string url;
    bool hasOpened = false;

    // Damage runs on every member's copy (a blast reaches the sign everywhere): only a hit of
    // the local player's own character, or of the vehicle it drives, opens the page.
    void Damage(float dmg, int fromWhom) override;
    void Heal(float /*val*/) override {}
};

// `fromWhom` is the local player's character or the vehicle it drives on this member.
bool IsLocalPlayersDamage(engine::Context& ctx, int fromWhom);

struct BillboardSpot {
    engine::Vector3 position;  // the sign's centre, just off the wall's face
    float yaw = 0;             // degrees: the sign faces along this heading
    engine::Vector3 size{3.2f, 1.6f, 0.1f};  // width, height, depth: held within the wall
};

// Where a map's signs go: on the broad face of up to `max` upright boxes at least 2.5 high with
// a side at least 4 long (walls, buildings), the largest face first, at most 2.5 above the box's
// foot. None for a map without walls.
std::vector<BillboardSpot> FindBillboardSpots(const MapData& map, int max = 3);

// A sign with its collider, look and AdsCanvas at a spot.
AdsCanvas* CreateBillboard(engine::Context& ctx, const BillboardSpot& spot, const std::string& url);

// Adds the signs to every map scene built after this (once, however often it is called).
void EnableAdsBillboards(engine::Context& ctx, std::string url);

}  // namespace game
