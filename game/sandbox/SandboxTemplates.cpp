/*
 * Turns a table of object descriptions into templates that the sandbox can create by name.
 * Registration walks the table and gives each row a factory that owns that row; when the factory
 * runs, it assembles a networked physics root and hangs the row's visible pieces under it. Meshes
 * and materials come from caches reached through the context, so equal pieces share them across
 * objects. The zombie figure takes a path of its own, starting from a ready-made walker instead of
 * a row. The list of names is made from the same table plus that figure, so it matches what gets
 * registered.
 */
#include "game/sandbox/SandboxTemplates.h"

#include <map>
#include <memory>

#include "engine/core/Color.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "game/multiplayer/SyncMove.h"
#include "game/sandbox/InventoryObject.h"
#include "game/zombies/ZombieTemplates.h"

namespace game {

namespace {

using engine::Color;
using engine::Vector3;

// Decides which mesh a piece gets and how its size is read. The number of the enumerator also goes
// into the mesh cache key, so the values must stay distinct; their order carries no other meaning
// here.
enum class Shape { Box, Rounded, Sphere, Cylinder, Cone, Wedge, Capsule, Torus };
// The collider's form, chosen apart from the look: a cylinder, cone or capsule object still
// collides as a box, as the barrel and the traffic cone do.
enum class Body { Box, Sphere };

// One visible piece, placed in the object's own space (origin at the bottom centre).
struct Piece {
    // Rounded and Wedge read the size as a box does. Torus uses x and y alone: the Ball's stripe
    // has 0.5 and 0.04, a thin ring around a sphere of radius 0.5.
    Shape shape;
    Vector3 size;  // box: full size; sphere: x = radius; cylinder / cone / capsule: x = radius, y = height
    Color color;
    // The centre of the piece, not its foot, so something standing on the ground has y at half its
    // height: the barrel's cylinder is 1.2 high and sits at 0.6.
    Vector3 at;
    // Degrees, applied to the piece about its own centre, so turning it does not shift that
    // centre. The Horse's body is an upright capsule turned 90 about x, which lays it along z.
    Vector3 euler{};
};

// One row of the table. The rows are positional, so the order of these fields is part of the
// format and inserting one shifts the values after it. The last three have defaults, yet a row
// that wants groundSpawn must write out the two before it, as GroundMine does with 0.1f, 0.6f,
// true.
struct ObjectKind {
    // Serves as template name, object name and the tail of the icon name, so renaming a row
    // changes all three. It points at a string literal, which is why copies of the row can keep
    // the bare pointer.
    const char* name;
    Body body;
    // Only this volume collides, since the visible pieces get no colliders. It is placed with its
    // bottom at the origin whatever the pieces do: the SmallHouse body ends at 3, while its roof,
    // 1.8 high and centred at 3.9, reaches 4.8.
    Vector3 bodySize;  // box: full size; sphere: x = radius
    float mass;
    // Pieces may overlap freely. Bands and trims are made slightly larger than what they wrap,
    // such as 1.02 around the WoodenBox's 1, because faces in the same plane would flicker against
    // each other.
    std::vector<Piece> pieces;
    // Goes to the collider together with friction. The Trampoline's 0.95 and the Ball's 0.8 stand
    // out against this default.
    float bounciness = 0.1f;
    float friction = 0.6f;
    // Handed on to the item as raycastGroundForSpawnPoint; set for the buildings and for props
    // that belong on the ground, such as the Ramp and the Fence.
    bool groundSpawn = false;
};

// Readable at a glance: strong flat colours, one shape that says what it is.
const Color kWood{0.62f, 0.42f, 0.2f}, kDarkWood{0.42f, 0.27f, 0.12f}, kMetal{0.55f, 0.6f, 0.65f},
    kRed{0.88f, 0.2f, 0.16f}, kOrange{1.0f, 0.5f, 0.1f}, kYellow{1.0f, 0.85f, 0.15f}, kWhite{0.95f, 0.95f, 0.95f},
    kBlack{0.12f, 0.12f, 0.14f}, kGreen{0.3f, 0.75f, 0.25f}, kDarkGreen{0.15f, 0.45f, 0.15f}, kBlue{0.25f, 0.5f, 0.95f},
    kGrey{0.6f, 0.6f, 0.6f}, kStone{0.72f, 0.7f, 0.65f}, kBrick{0.72f, 0.32f, 0.24f},
    kPink{1.0f, 0.55f, 0.75f}, kBrown{0.5f, 0.32f, 0.18f}, kBread{0.93f, 0.72f, 0.4f}, kCream{1.0f, 0.95f, 0.8f},
    kGlass{0.6f, 0.85f, 0.95f};

// Makes a fresh table on every call, so a caller may move rows out of its copy without touching
// anyone else's. A new row here is enough to have an object both listed and registered; its icon
// name follows from its name. The order of the rows is the order in which the names are listed.
std::vector<ObjectKind> Kinds() {
    return {
        // ---- props
        {"WoodenBox", Body::Box, {1, 1, 1}, 8, {{Shape::Rounded, {1, 1, 1}, kWood, {0, 0.5f, 0}},
                                               {Shape::Box, {1.02f, 0.12f, 1.02f}, kDarkWood, {0, 0.5f, 0}}}},
        {"MetalCrate", Body::Box, {1.2f, 1.2f, 1.2f}, 40, {{Shape::Rounded, {1.2f, 1.2f, 1.2f}, kMetal, {0, 0.6f, 0}},
                                                        {Shape::Box, {1.22f, 0.1f, 1.22f}, kBlack, {0, 0.6f, 0}}}},
        {"ExplosiveBarrel", Body::Box, {0.8f, 1.2f, 0.8f}, 15, {{Shape::Cylinder, {0.4f, 1.2f, 0}, kRed, {0, 0.6f, 0}},
                                                             {Shape::Cylinder, {0.41f, 0.15f, 0}, kYellow, {0, 0.6f, 0}}}},
        {"TimeBomb", Body::Box, {0.8f, 0.5f, 0.5f}, 4, {{Shape::Box, {0.8f, 0.5f, 0.5f}, kBlack, {0, 0.25f, 0}},
                                                      {Shape::Box, {0.3f, 0.2f, 0.05f}, kRed, {0, 0.3f, 0.26f}}}},
        {"GroundMine", Body::Box, {0.7f, 0.2f, 0.7f}, 3, {{Shape::Cylinder, {0.35f, 0.15f, 0}, kDarkGreen, {0, 0.075f, 0}},
                                                        {Shape::Sphere, {0.08f, 0, 0}, kRed, {0, 0.16f, 0}}}, 0.1f, 0.6f, true},
        {"Ramp", Body::Box, {2, 1, 3}, 60, {{Shape::Wedge, {2, 1, 3}, kOrange, {0, 0.5f, 0}}}, 0.0f, 0.8f, true},
        {"Trampoline", Body::Box, {2, 0.4f, 2}, 30, {{Shape::Cylinder, {1.0f, 0.3f, 0}, kBlack, {0, 0.15f, 0}},
                                                   {Shape::Cylinder, {0.9f, 0.32f, 0}, kBlue, {0, 0.16f, 0}}}, 0.95f, 0.5f, true},
        {"TrafficCone", Body::Box, {0.5f, 0.8f, 0.5f}, 2, {{Shape::Cone, {0.25f, 0.8f, 0}, kOrange, {0, 0.4f, 0}},
                                                         {Shape::Box, {0.55f, 0.05f, 0.55f}, kOrange, {0, 0.025f, 0}},
                                                         {Shape::Cylinder, {0.17f, 0.1f, 0}, kWhite, {0, 0.45f, 0}}}},
        {"Ball", Body::Sphere, {0.5f, 0, 0}, 1, {{Shape::Sphere, {0.5f, 0, 0}, kRed, {0, 0.5f, 0}},
                                               {Shape::Torus, {0.5f, 0.04f, 0}, kWhite, {0, 0.5f, 0}}}, 0.8f, 0.4f},
        {"Ladder", Body::Box, {1, 3, 0.2f}, 10, {{Shape::Box, {0.1f, 3, 0.1f}, kWood, {-0.45f, 1.5f, 0}},
                                               {Shape::Box, {0.1f, 3, 0.1f}, kWood, {0.45f, 1.5f, 0}},
                                               {Shape::Box, {0.9f, 0.08f, 0.08f}, kWood, {0, 0.5f, 0}},
                                               {Shape::Box, {0.9f, 0.08f, 0.08f}, kWood, {0, 1.2f, 0}},
                                               {Shape::Box, {0.9f, 0.08f, 0.08f}, kWood, {0, 1.9f, 0}},
                                               {Shape::Box, {0.9f, 0.08f, 0.08f}, kWood, {0, 2.6f, 0}}}},
        {"Fence", Body::Box, {3, 1.2f, 0.2f}, 20, {{Shape::Box, {3, 0.12f, 0.1f}, kWhite, {0, 0.9f, 0}},
                                                 {Shape::Box, {3, 0.12f, 0.1f}, kWhite, {0, 0.4f, 0}},
                                                 {Shape::Box, {0.15f, 1.2f, 0.15f}, kWhite, {-1.4f, 0.6f, 0}},
                                                 {Shape::Box, {0.15f, 1.2f, 0.15f}, kWhite, {0, 0.6f, 0}},
                                                 {Shape::Box, {0.15f, 1.2f, 0.15f}, kWhite, {1.4f, 0.6f, 0}}}, 0.1f, 0.6f, true},
        {"Wall", Body::Box, {4, 2.5f, 0.4f}, 120, {{Shape::Box, {4, 2.5f, 0.4f}, kBrick, {0, 1.25f, 0}},
                                                 {Shape::Box, {4.05f, 0.1f, 0.42f}, kStone, {0, 2.5f, 0}}}, 0.0f, 0.7f, true},
        // ---- buildings: heavy, standing on the ground, still able to topple
        {"SmallHouse", Body::Box, {4, 3, 4}, 400, {{Shape::Box, {4, 3, 4}, kCream, {0, 1.5f, 0}},
                                                  {Shape::Cone, {3.2f, 1.8f, 0}, kRed, {0, 3.9f, 0}},
                                                  {Shape::Box, {0.9f, 1.8f, 0.05f}, kBrown, {0, 0.9f, 2.01f}}}, 0.0f, 0.8f, true},
        {"Tower", Body::Box, {2.5f, 8, 2.5f}, 700, {{Shape::Cylinder, {1.25f, 8, 0}, kStone, {0, 4, 0}},
                                                   {Shape::Cone, {1.6f, 2, 0}, kBlue, {0, 9, 0}}}, 0.0f, 0.8f, true},
        {"Bridge", Body::Box, {3, 1.5f, 10}, 500, {{Shape::Box, {3, 0.3f, 10}, kWood, {0, 1.35f, 0}},
                                                  {Shape::Box, {0.15f, 0.8f, 10}, kDarkWood, {-1.45f, 1.9f, 0}},
                                                  {Shape::Box, {0.15f, 0.8f, 10}, kDarkWood, {1.45f, 1.9f, 0}},
                                                  {Shape::Box, {3, 1.2f, 0.4f}, kStone, {0, 0.6f, -4.5f}},
                                                  {Shape::Box, {3, 1.2f, 0.4f}, kStone, {0, 0.6f, 4.5f}}}, 0.0f, 0.8f, true},
        {"Garage", Body::Box, {5, 3, 6}, 600, {{Shape::Box, {5, 3, 6}, kGrey, {0, 1.5f, 0}},
                                              {Shape::Box, {3.6f, 2.2f, 0.05f}, kWhite, {0, 1.1f, 3.01f}}}, 0.0f, 0.8f, true},
        {"Castle", Body::Box, {8, 5, 8}, 1500, {{Shape::Box, {8, 4, 8}, kStone, {0, 2, 0}},
                                               {Shape::Cylinder, {1, 5, 0}, kStone, {-3.5f, 2.5f, -3.5f}},
                                               {Shape::Cylinder, {1, 5, 0}, kStone, {3.5f, 2.5f, -3.5f}},
                                               {Shape::Cylinder, {1, 5, 0}, kStone, {-3.5f, 2.5f, 3.5f}},
                                               {Shape::Cylinder, {1, 5, 0}, kStone, {3.5f, 2.5f, 3.5f}},
                                               {Shape::Box, {1.6f, 2.4f, 0.05f}, kBrown, {0, 1.2f, 4.01f}}}, 0.0f, 0.9f, true},
        {"Skyscraper", Body::Box, {4, 16, 4}, 1200, {{Shape::Box, {4, 16, 4}, kGlass, {0, 8, 0}},
                                                    {Shape::Box, {4.05f, 0.3f, 4.05f}, kGrey, {0, 4, 0}},
                                                    {Shape::Box, {4.05f, 0.3f, 4.05f}, kGrey, {0, 8, 0}},
                                                    {Shape::Box, {4.05f, 0.3f, 4.05f}, kGrey, {0, 12, 0}},
                                                    {Shape::Box, {4.05f, 0.3f, 4.05f}, kGrey, {0, 16, 0}}}, 0.0f, 0.8f, true},
        {"Windmill", Body::Box, {3, 7, 3}, 500, {{Shape::Cone, {1.5f, 7, 0}, kWhite, {0, 3.5f, 0}},
                                                {Shape::Box, {0.4f, 6, 0.1f}, kDarkWood, {0, 6, 1.6f}, {0, 0, 45}},
                                                {Shape::Box, {0.4f, 6, 0.1f}, kDarkWood, {0, 6, 1.6f}, {0, 0, -45}}}, 0.0f, 0.8f, true},
        // ---- pets: figures to push around
        {"Horse", Body::Box, {0.8f, 1.8f, 2.0f}, 60, {{Shape::Capsule, {0.4f, 2.0f, 0}, kBrown, {0, 1.2f, 0}, {90, 0, 0}},
                                                     {Shape::Box, {0.3f, 0.7f, 0.6f}, kBrown, {0, 1.6f, 0.9f}, {-30, 0, 0}},
                                                     {Shape::Box, {0.15f, 0.8f, 0.15f}, kDarkWood, {-0.25f, 0.4f, 0.7f}},
                                                     {Shape::Box, {0.15f, 0.8f, 0.15f}, kDarkWood, {0.25f, 0.4f, 0.7f}},
                                                     {Shape::Box, {0.15f, 0.8f, 0.15f}, kDarkWood, {-0.25f, 0.4f, -0.7f}},
                                                     {Shape::Box, {0.15f, 0.8f, 0.15f}, kDarkWood, {0.25f, 0.4f, -0.7f}}}},
        {"Dog", Body::Box, {0.5f, 0.7f, 0.9f}, 10, {{Shape::Capsule, {0.22f, 0.8f, 0}, kBread, {0, 0.4f, 0}, {90, 0, 0}},
                                                   {Shape::Sphere, {0.2f, 0, 0}, kBread, {0, 0.6f, 0.4f}},
                                                   {Shape::Sphere, {0.06f, 0, 0}, kBlack, {0, 0.6f, 0.6f}}}},
        {"Cat", Body::Box, {0.4f, 0.6f, 0.7f}, 5, {{Shape::Capsule, {0.18f, 0.6f, 0}, kOrange, {0, 0.3f, 0}, {90, 0, 0}},
                                                  {Shape::Sphere, {0.17f, 0, 0}, kOrange, {0, 0.5f, 0.3f}},
                                                  {Shape::Cone, {0.06f, 0.14f, 0}, kOrange, {-0.1f, 0.68f, 0.3f}},
                                                  {Shape::Cone, {0.06f, 0.14f, 0}, kOrange, {0.1f, 0.68f, 0.3f}}}},
        {"Pig", Body::Sphere, {0.45f, 0, 0}, 25, {{Shape::Sphere, {0.45f, 0, 0}, kPink, {0, 0.45f, 0}},
                                                 {Shape::Cylinder, {0.14f, 0.1f, 0}, kPink, {0, 0.45f, 0.47f}, {90, 0, 0}}}},
        {"Dino", Body::Box, {1, 2, 2.2f}, 80, {{Shape::Capsule, {0.5f, 1.6f, 0}, kGreen, {0, 0.9f, 0}, {60, 0, 0}},
                                              {Shape::Sphere, {0.35f, 0, 0}, kGreen, {0, 1.7f, 0.6f}},
                                              {Shape::Cone, {0.3f, 1.2f, 0}, kDarkGreen, {0, 0.5f, -0.9f}, {-80, 0, 0}}}},
        // ---- meme figures
        {"DancingBanana", Body::Box, {0.5f, 1.6f, 0.5f}, 3, {{Shape::Capsule, {0.22f, 1.5f, 0}, kYellow, {0, 0.8f, 0}, {0, 0, 15}},
                                                            {Shape::Cylinder, {0.06f, 0.15f, 0}, kBrown, {0.2f, 1.55f, 0}}}},
        {"RubberDuck", Body::Sphere, {0.4f, 0, 0}, 1, {{Shape::Sphere, {0.4f, 0, 0}, kYellow, {0, 0.4f, 0}},
                                                      {Shape::Sphere, {0.25f, 0, 0}, kYellow, {0, 0.8f, 0.15f}},
                                                      {Shape::Box, {0.2f, 0.06f, 0.2f}, kOrange, {0, 0.78f, 0.45f}}}, 0.6f, 0.4f},
        {"StonksMan", Body::Box, {0.8f, 1.9f, 0.5f}, 30, {{Shape::Box, {0.8f, 1.1f, 0.4f}, kBlue, {0, 0.8f, 0}},
                                                         {Shape::Sphere, {0.3f, 0, 0}, kCream, {0, 1.6f, 0}},
                                                         {Shape::Box, {0.1f, 0.8f, 0.05f}, kGreen, {0.25f, 1.0f, 0.23f}, {0, 0, -35}}}},
        {"SadFrog", Body::Sphere, {0.5f, 0, 0}, 6, {{Shape::Sphere, {0.5f, 0, 0}, kGreen, {0, 0.5f, 0}},
                                                   {Shape::Sphere, {0.14f, 0, 0}, kWhite, {-0.18f, 0.85f, 0.3f}},
                                                   {Shape::Sphere, {0.14f, 0, 0}, kWhite, {0.18f, 0.85f, 0.3f}},
                                                   {Shape::Box, {0.4f, 0.06f, 0.06f}, kRed, {0, 0.45f, 0.48f}}}},
        {"Doge", Body::Box, {0.6f, 0.9f, 0.8f}, 12, {{Shape::Sphere, {0.35f, 0, 0}, kBread, {0, 0.35f, 0}},
                                                    {Shape::Sphere, {0.28f, 0, 0}, kBread, {0, 0.72f, 0.15f}},
                                                    {Shape::Cone, {0.08f, 0.2f, 0}, kBread, {-0.15f, 0.98f, 0.15f}},
                                                    {Shape::Cone, {0.08f, 0.2f, 0}, kBread, {0.15f, 0.98f, 0.15f}}}},
        {"NyanToast", Body::Box, {1.0f, 0.7f, 0.3f}, 2, {{Shape::Rounded, {1.0f, 0.7f, 0.3f}, kBread, {0, 0.35f, 0}},
                                                       {Shape::Box, {0.8f, 0.5f, 0.32f}, kPink, {0, 0.35f, 0}},
                                                       {Shape::Box, {0.8f, 0.08f, 0.05f}, kRed, {-0.9f, 0.5f, 0}},
                                                       {Shape::Box, {0.8f, 0.08f, 0.05f}, kYellow, {-0.9f, 0.4f, 0}},
                                                       {Shape::Box, {0.8f, 0.08f, 0.05f}, kBlue, {-0.9f, 0.3f, 0}}}},
        // ---- food
        {"Burger", Body::Box, {0.8f, 0.6f, 0.8f}, 1, {{Shape::Cylinder, {0.4f, 0.18f, 0}, kBread, {0, 0.09f, 0}},
                                                     {Shape::Cylinder, {0.42f, 0.12f, 0}, kBrown, {0, 0.24f, 0}},
                                                     {Shape::Cylinder, {0.43f, 0.04f, 0}, kGreen, {0, 0.32f, 0}},
                                                     {Shape::Sphere, {0.4f, 0, 0}, kBread, {0, 0.34f, 0}}}},
        {"Pizza", Body::Box, {1.2f, 0.1f, 1.2f}, 1, {{Shape::Cylinder, {0.6f, 0.08f, 0}, kBread, {0, 0.04f, 0}},
                                                    {Shape::Cylinder, {0.52f, 0.09f, 0}, kRed, {0, 0.05f, 0}},
                                                    {Shape::Cylinder, {0.1f, 0.1f, 0}, kBrick, {0.2f, 0.06f, 0.1f}},
                                                    {Shape::Cylinder, {0.1f, 0.1f, 0}, kBrick, {-0.2f, 0.06f, -0.15f}}}},
        {"Watermelon", Body::Sphere, {0.45f, 0, 0}, 6, {{Shape::Sphere, {0.45f, 0, 0}, kDarkGreen, {0, 0.45f, 0}},
                                                       {Shape::Torus, {0.45f, 0.03f, 0}, kGreen, {0, 0.45f, 0}, {90, 0, 0}}}, 0.3f, 0.5f},
        {"Donut", Body::Box, {0.8f, 0.3f, 0.8f}, 1, {{Shape::Torus, {0.28f, 0.13f, 0}, kBread, {0, 0.15f, 0}},
                                                    {Shape::Torus, {0.28f, 0.1f, 0}, kPink, {0, 0.2f, 0}}}},
        {"HotDog", Body::Box, {0.35f, 0.3f, 1.0f}, 1, {{Shape::Capsule, {0.16f, 0.8f, 0}, kBread, {0, 0.15f, 0}, {90, 0, 0}},
                                                      {Shape::Capsule, {0.09f, 1.0f, 0}, kBrick, {0, 0.25f, 0}, {90, 0, 0}}}},
        {"IceCream", Body::Box, {0.5f, 1.1f, 0.5f}, 1, {{Shape::Cone, {0.22f, 0.7f, 0}, kBread, {0, 0.35f, 0}, {180, 0, 0}},
                                                       {Shape::Sphere, {0.25f, 0, 0}, kPink, {0, 0.8f, 0}}}},
        {"Cake", Body::Box, {1.0f, 0.8f, 1.0f}, 4, {{Shape::Cylinder, {0.5f, 0.35f, 0}, kCream, {0, 0.175f, 0}},
                                                   {Shape::Cylinder, {0.38f, 0.3f, 0}, kPink, {0, 0.5f, 0}},
                                                   {Shape::Cylinder, {0.03f, 0.2f, 0}, kWhite, {0, 0.75f, 0}}}},
    };
}

// The shared looks, filled on demand. The maps hold shared pointers, so a mesh or material stays
// alive here after the last object using it is gone, and the next such object finds it ready.
struct SandboxLooks {
    std::map<std::string, std::shared_ptr<engine::Mesh>> meshes;
    std::map<std::string, std::shared_ptr<engine::Material>> materials;
};

// Returns the mesh for the piece's shape and size, making it on first use. Colour, position and
// turn are left out, since they belong to the material and the part's transform: the Windmill's
// two blades, turned 45 and -45, share one mesh, and so do the Horse's four legs.
std::shared_ptr<engine::Mesh> MeshOf(engine::Context& ctx, const Piece& p) {
    auto& cache = ctx.Static<SandboxLooks>().meshes;
    // The shape number keeps a Box and a Rounded of equal size apart. std::to_string writes six
    // decimals, so the WoodenBox's main piece gives "1:1.000000,1.000000,1.000000", and sizes that
    // differ only beyond the sixth decimal count as the same.
    const std::string key = std::to_string(static_cast<int>(p.shape)) + ":" + std::to_string(p.size.x) + "," +
                            std::to_string(p.size.y) + "," + std::to_string(p.size.z);
    // A reference to the map's own slot: a missing key inserts a null pointer, and the assignments
    // in the switch then fill the cache directly. Copying the pointer here instead would leave the
    // slot null and build the mesh again for each piece.
    auto& mesh = cache[key];
    if (mesh) return mesh;
    // There is no default branch, so a new Shape needs its case here; without one the slot stays
    // null and the renderer is handed a null mesh. The literal arguments are the same for every
    // piece of a shape and so need no place in the key. One that came to depend on the piece would
    // have to join it.
    switch (p.shape) {
        case Shape::Box: mesh = engine::Mesh::Box(p.size); break;
        case Shape::Rounded: mesh = engine::Mesh::RoundedBox(p.size, 0.06f, 2); break;
        // Only x is read, but y and z are still in the key, so the table's zeros there let equal
        // spheres meet in one entry.
        case Shape::Sphere: mesh = engine::Mesh::Sphere(p.size.x, 16, 12); break;
        case Shape::Cylinder: mesh = engine::Mesh::Cylinder(p.size.x, p.size.y, 20); break;
        case Shape::Cone: mesh = engine::Mesh::Cone(p.size.x, p.size.y, 20); break;
        case Shape::Wedge: mesh = engine::Mesh::Wedge(p.size); break;
        case Shape::Capsule: mesh = engine::Mesh::Capsule(p.size.x, p.size.y, 16, 4); break;
        case Shape::Torus: mesh = engine::Mesh::Torus(p.size.x, p.size.y, 24, 10); break;
    }
    return mesh;
}

// Returns the one material for a colour, keyed by its r, g and b alone. kOrange becomes
// "1.000000,0.500000,0.100000", and the traffic cone, the Ramp and the Cat all draw with that
// material. Changing a returned material would therefore recolour every object that uses it.
std::shared_ptr<engine::Material> MaterialOf(engine::Context& ctx, Color c) {
    auto& cache = ctx.Static<SandboxLooks>().materials;
    // As in MeshOf, this refers to the slot itself, so creating the material below also stores it.
    auto& m = cache[std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b)];
    if (!m) m = engine::Material::Create(c);
    return m;
}

// Assembles one object from its row and returns the root. Everything that acts on the object as a
// whole (view, movement sync, collider, rigidbody, item data) sits on the root; the children only
// draw.
engine::GameObject* Build(engine::Context& ctx, const ObjectKind& kind) {
    engine::GameObject* root = ctx.CreateGameObject(kind.name);
    auto* view = root->AddComponent<engine::NetworkView>();
    // The SyncMove is added and handed to the view in one step; the view has to observe it for the
    // object's movement to be streamed by the member that holds the view.
    view->Observe(root->AddComponent<SyncMove>());
    engine::Collider* collider = nullptr;
    // For a sphere only bodySize.x counts, as the radius; the zeros in y and z of those rows are
    // not read.
    if (kind.body == Body::Sphere) collider = root->AddComponent<engine::SphereCollider>(kind.bodySize.x);
    else collider = root->AddComponent<engine::BoxCollider>(kind.bodySize);
    // Raises the collider so that it rests on the origin, which lies at the object's bottom. A
    // sphere goes up by its radius (the Ball: 0.5), a box by half its height (the MetalCrate: 1.2
    // * 0.5 = 0.6). Left centred on the origin, its lower half would reach below the point where
    // the object is placed.
    collider->SetCenter({0, kind.body == Body::Sphere ? kind.bodySize.x : kind.bodySize.y * 0.5f, 0});
    collider->SetBounciness(kind.bounciness);
    collider->SetFriction(kind.friction);
    auto* body = root->AddComponent<engine::Rigidbody>();
    // Comes from the row rather than from the volume, so a resized object keeps its mass until the
    // row is changed.
    body->SetMass(kind.mass);
    body->SetAngularDrag(0.2f);
    // Each piece becomes a child with a renderer and nothing else, so pieces can be added or moved
    // without changing how the object collides or weighs.
    for (const Piece& p : kind.pieces) {
        engine::GameObject* part = ctx.CreateGameObject("look", &root->transform());
        // Local values, since the part is already parented to the root: the table's positions hold
        // wherever the object is later placed or turned.
        part->transform().SetLocalPosition(p.at);
        part->transform().SetLocalEulerAngles(p.euler);
        part->AddComponent<engine::MeshRenderer>(MeshOf(ctx, p), MaterialOf(ctx, p.color));
    }
    auto* item = root->AddComponent<InventoryObject>();
    // The same string under which the row is registered, so the item can be traced back to its
    // template.
    item->_templateName = kind.name;
    // The WoodenBox, for example, asks for "inv_WoodenBox".
    item->itemIcon = std::string("inv_") + kind.name;
    // Goes with the Rigidbody added above; the zombie figure, which walks with its own mover, sets
    // this to false.
    item->isPhysicsObject = true;
    item->raycastGroundForSpawnPoint = kind.groundSpawn;
    return root;
}

// The zombie figure: the survival walker, let go at once where it stands on the ground, so it
// walks off after the nearest character; it is no physics object (it walks with its own mover).
engine::GameObject* BuildZombieFigure(engine::Context& ctx) {
    // The walker arrives complete, so only the name and the item data are added here. None of the
    // table's collider, mass or piece settings apply to it.
    engine::GameObject* root = zombies::BuildZombieOfKind(ctx, 0);
    // Replaces whatever name the walker was built with, so the object carries its template's name
    // like those made from rows.
    root->SetName(zombies::kZombieFigure);
    auto* item = root->AddComponent<InventoryObject>();
    item->_templateName = zombies::kZombieFigure;
    // Written out instead of being joined from the constant, so a change to kZombieFigure does not
    // carry over to the icon.
    item->itemIcon = "inv_ZombieFigure";
    item->isPhysicsObject = false;
    // Picking an object up takes its view over, which does not go with the fixed ownership this
    // figure is registered with.
    item->isSelectable = false;
    // The creator's hands would otherwise keep the figure on the pivot, while its own mover is
    // meant to walk it away.
    item->shouldDeselectAfterCreation = true;
    item->raycastGroundForSpawnPoint = true;
    return root;
}

}  // namespace

// Gives the names in table order with the zombie figure last. They are copied into strings, so the
// result does not depend on the temporary table. A template registered outside the table has to be
// added here by hand, as the figure is.
std::vector<std::string> SandboxTemplateNames() {
    std::vector<std::string> names;
    for (const ObjectKind& k : Kinds()) names.emplace_back(k.name);
    names.emplace_back(zombies::kZombieFigure);
    return names;
}

// Makes the objects creatable by name in this context, so it has to run before anything asks for
// one of them. Each name also gets its ownership mode, which decides whether another member may
// take the view over.
void RegisterSandboxTemplates(engine::Context& ctx) {
    // A non-const reference, because the rows are moved out of this call's own table.
    for (ObjectKind& kind : Kinds()) {
        // Copied before the row moves into the factory, so both calls below use the same name
        // without reading a moved-from row.
        const std::string name = kind.name;
        // The factory owns its row. The table is gone once the loop ends, so capturing by
        // reference would leave the factory reading freed memory. Build takes the row as const, so
        // the factory can run any number of times with the same result.
        ctx.RegisterTemplate(name, [kind = std::move(kind)](engine::Context& c) { return Build(c, kind); });
        // Takeover is what lets a character pick up an object that another member created: the
        // picker's member becomes the one that moves and streams it.
        engine::SetNetworkOwnership(ctx, name, net::OwnershipMode::Takeover);
    }
    // A zombie figure stays with the player who made it (it hunts on that member).
    ctx.RegisterTemplate(zombies::kZombieFigure, [](engine::Context& c) { return BuildZombieFigure(c); });
    engine::SetNetworkOwnership(ctx, zombies::kZombieFigure, net::OwnershipMode::Fixed);
}

}  // namespace game
