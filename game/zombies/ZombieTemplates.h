#pragma once
// The four zombie kinds, built from primitives, each its own networked template: a shambling
// walker, a fast thin runner, a low crawler and a big slow brute (the rare one). Each has its own
// animation (a walk cycle, an arm swipe whose strike deals the damage, a fall), groans and hits.
#include <array>
#include <string>

#include <string_view>

namespace engine { class Context; class GameObject; }

namespace game::zombies {

inline constexpr const char* kZombieWalker = "ZombieWalker";
inline constexpr const char* kZombieRunner = "ZombieRunner";
inline constexpr const char* kZombieCrawler = "ZombieCrawler";
inline constexpr const char* kZombieBrute = "ZombieBrute";
// The sandbox inventory's zombie figure: a walker that hunts for the player who made it.
inline constexpr const char* kZombieFigure = "ZombieFigure";
// In the order of the waves' spawn weights (3, 3, 3, 1): the brute is the rare one.
inline constexpr std::array<const char*, 4> kZombieKinds = {kZombieWalker, kZombieRunner, kZombieCrawler, kZombieBrute};

// Sound table names.
inline constexpr const char* kGroanClip = "zombie_groan";
inline constexpr const char* kZombieHitClip = "zombie_hit";
inline constexpr const char* kZombieDieClip = "zombie_die";

// The numbers that make a kind.
struct ZombieKind {
    const char* name;
    float hp, damage, reach, speed;
    float height, radius;
    float attackLength, strikeAt;  // seconds: the swipe, and its strike within it
    float runCycle;                // seconds per two steps
    float skin[3], clothes[3];
    float groanPitch;
};
const ZombieKind& ZombieKindOf(int index);

void RegisterZombieTemplates(engine::Context& ctx);
// A zombie of the kind at `index`, built as its template is (the sandbox dresses its figure from it).
engine::GameObject* BuildZombieOfKind(engine::Context& ctx, int index);
// Whether the template named so is a zombie (a survival kind or the sandbox figure).
bool IsZombieTemplate(std::string_view templateName);

}  // namespace game::zombies
