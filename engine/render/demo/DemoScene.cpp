/*
 * Builds a fixed scene in code, with no asset files and no random numbers, so object placement is
 * the same on each run. BuildDemoScene creates objects directly or through Put and Character,
 * sharing meshes and materials between repeated props. Two cameras divide the scene by layer: the
 * preview camera draws only the preview layer into a texture, and the main camera draws the rest,
 * including the sign that shows that texture. The main camera is handed back to the caller.
 */
#include "engine/render/demo/DemoScene.h"

#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Surfaces.h"
#include "engine/render/demo/FreeFlyCamera.h"

namespace engine {
namespace {

// Turns the preview model on its stand.
class Spin : public Component {
public:
    float degreesPerSecond = 45;

protected:
    // Scaling by deltaTime makes the turn independent of the frame rate: at 60 Hz a frame adds 45
    // / 60 = 0.75 degrees.
    void Update() override { transform().Rotate({0, degreesPerSecond * context().time().deltaTime, 0}, Space::World); }
};

// Position, angles and scale are local, so they are world values only when parent is null. Mesh
// and material are shared pointers, so a caller that passes the same ones again shares them
// between objects.
GameObject* Put(Context& ctx, const char* name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, Vector3 pos,
                Vector3 euler = {}, Vector3 scale = Vector3::one(), Transform* parent = nullptr) {
    GameObject* go = ctx.CreateGameObject(name, parent);
    go->transform().SetLocalPosition(pos);
    go->transform().SetLocalEulerAngles(euler);
    go->transform().SetLocalScale(scale);
    go->AddComponent<MeshRenderer>(std::move(mesh), std::move(mat));
    return go;
}

// Builds a figure from primitives under an empty root, so moving or turning the root carries all
// the parts. The eyes sit at negative z, which makes that side the face. The layer is set on each
// part as well as the root, because the parts carry the meshes that the camera masks select.
GameObject* Character(Context& ctx, Vector3 pos, Color shirt, int layer) {
    GameObject* root = ctx.CreateGameObject("Character");
    root->transform().SetPosition(pos);
    root->SetLayer(layer);
    auto skin = Material::Create({1.0f, 0.82f, 0.66f, 1});
    auto body = Material::Create(shirt);
    auto dark = Material::Create({0.15f, 0.15f, 0.2f, 1});
    Transform* t = &root->transform();
    for (GameObject* part : {Put(ctx, "Body", Mesh::Capsule(0.35f, 1.1f), body, {0, 0.95f, 0}, {}, Vector3::one(), t),
                             Put(ctx, "Head", Mesh::Sphere(0.3f), skin, {0, 1.75f, 0}, {}, Vector3::one(), t),
                             Put(ctx, "EyeL", Mesh::Sphere(0.05f, 8, 6), dark, {-0.1f, 1.8f, -0.27f}, {}, Vector3::one(), t),
                             Put(ctx, "EyeR", Mesh::Sphere(0.05f, 8, 6), dark, {0.1f, 1.8f, -0.27f}, {}, Vector3::one(), t),
                             Put(ctx, "LegL", Mesh::Capsule(0.12f, 0.6f), dark, {-0.15f, 0.3f, 0}, {}, Vector3::one(), t),
                             Put(ctx, "LegR", Mesh::Capsule(0.12f, 0.6f), dark, {0.15f, 0.3f, 0}, {}, Vector3::one(), t)})
        part->SetLayer(layer);
    return root;
}

}  // namespace

DemoSceneInfo BuildDemoScene(Context& ctx) {
    Context::BuildScope build(ctx);
    RenderSettings& rs = RenderSettings::Of(ctx);
    rs.fogStart = 45;
    rs.fogEnd = 180;

    GameObject* sun = ctx.CreateGameObject("Sun");
    sun->transform().SetEulerAngles({48, -35, 0});
    sun->AddComponent<Light>();

    // Ground, roads, pavement.
    auto grass = surfaces::Ground({0.42f, 0.72f, 0.30f, 1}, {0.55f, 0.82f, 0.36f, 1}, 20, 7);
    Put(ctx, "Ground", Mesh::Plane(400, 400, 16), grass, {0, 0, 0})->GetComponent<MeshRenderer>()->castShadows = false;
    auto road = Material::Create({0.36f, 0.37f, 0.42f, 1});
    road->rim = 0;
    auto stripe = Material::Create({0.98f, 0.92f, 0.55f, 1});
    auto roadMesh = Mesh::Box({8, 0.04f, 200});
    Put(ctx, "RoadNS", roadMesh, road, {0, 0.02f, 0});
    // Raised 0.001 above the other road; at equal height the two top faces would coincide at the
    // crossing and flicker.
    Put(ctx, "RoadEW", roadMesh, road, {0, 0.021f, 0}, {0, 90, 0});
    auto dash = Mesh::Box({0.25f, 0.02f, 2});
    for (int i = -20; i <= 20; ++i) {
        // Leaves out -1, 0 and 1 to keep the crossing clear, which gives 38 dashes on each road.
        if (std::abs(i) < 2) continue;
        Put(ctx, "Dash", dash, stripe, {0, 0.05f, i * 5.0f});
        Put(ctx, "Dash", dash, stripe, {i * 5.0f, 0.05f, 0}, {0, 90, 0});
    }

    // Houses in pastel colours with roofs (wedges), rounded boxes for a softer toy look.
    const Color walls[] = {{0.98f, 0.78f, 0.55f, 1}, {0.62f, 0.80f, 0.98f, 1}, {0.98f, 0.62f, 0.66f, 1},
                           {0.80f, 0.92f, 0.62f, 1}, {0.90f, 0.75f, 0.98f, 1}, {1.0f, 0.95f, 0.70f, 1}};
    auto roof = Material::Create({0.80f, 0.32f, 0.26f, 1});
    auto window = Material::Create({0.25f, 0.45f, 0.70f, 1});
    window->emission = {0.05f, 0.08f, 0.12f, 1};
    auto houseMesh = Mesh::RoundedBox({6, 5, 6}, 0.35f, 2);
    auto roofMesh = Mesh::Wedge({6.6f, 2.2f, 3.3f});
    auto windowMesh = Mesh::Box({1.2f, 1.4f, 0.1f});
    int k = 0;
    for (int side : {-1, 1})
        for (int row = -3; row <= 3; ++row) {
            if (row == 0) continue;
            Vector3 at{side * 12.0f, 2.5f, row * 14.0f + 3};
            // Twelve houses go through the six colours twice, so both sides of the road show the
            // same sequence.
            auto wall = Material::Create(walls[k++ % 6]);
            GameObject* house = Put(ctx, "House", houseMesh, wall, at);
            // k has already moved on, so the first house uses 1 and gets h = 1.4, then come 1.8
            // and 1.0, repeating.
            float h = 1 + (k % 3) * 0.4f;
            // The box scales about its centre, so it grows down as well as up: at h = 1.4 it runs
            // from y = -1 to 6, and the part under 0 is below the ground. The roof and windows are
            // separate objects without this scale, so their heights use h themselves.
            house->transform().SetLocalScale({1, h, 1});
            // Two ramps, high sides meeting over the middle, make the gable.
            float top = at.y + 2.5f * h + 1.1f;
            // 1.65 is half the wedge depth of 3.3, and the 1.1 in top is half its height of 2.2.
            // At h = 1.4 the centre is at 7.1 and the underside rests on the wall top at 6.
            Put(ctx, "RoofA", roofMesh, roof, {at.x, top, at.z - 1.65f});
            Put(ctx, "RoofB", roofMesh, roof, {at.x, top, at.z + 1.65f}, {0, 180, 0});
            // Windows go on the wall facing the north-south road: for side 1 the wall is at x = 12
            // - 3 = 9 and the window centre at 8.98, so the pane stands slightly proud of it.
            for (float wx : {-1.5f, 1.5f})
                Put(ctx, "Window", windowMesh, window, {at.x - side * 3.02f, 2.6f * h, at.z + wx}, {0, 90, 0});
        }

    // Trees: one trunk mesh and one crown mesh for all, so they draw instanced.
    auto trunk = Material::Create({0.55f, 0.36f, 0.22f, 1});
    auto leaves = Material::Create({0.24f, 0.62f, 0.30f, 1});
    auto pine = Material::Create({0.16f, 0.50f, 0.34f, 1});
    auto trunkMesh = Mesh::Cylinder(0.25f, 2, 8);
    auto crownMesh = Mesh::Sphere(1.4f, 12, 8);
    auto pineMesh = Mesh::Cone(1.3f, 3.2f, 10);
    for (int i = 0; i < 40; ++i) {
        // The radius stays between 30 and 79: i = 1 gives 67 and i = 2 gives 54. As 37 and 50
        // share no factor, the 40 trees have 40 different radii.
        float a = i * 2.39996f, r = 30 + (i * 37 % 50);
        Vector3 p{std::cos(a) * r, 1, std::sin(a) * r};
        if (std::fabs(p.x) < 20 || std::fabs(p.z) < 7) p.x += p.x < 0 ? -14 : 14;
        Put(ctx, "Trunk", trunkMesh, trunk, p);
        // The crown's centre is at y = 3.2 with radius 1.4, so it starts at 1.8 and overlaps the
        // trunk, which ends at 2.
        if (i % 2) Put(ctx, "Crown", crownMesh, leaves, p + Vector3{0, 2.2f, 0});
        else Put(ctx, "Pine", pineMesh, pine, p + Vector3{0, 2.4f, 0});
    }

    // Toys in the square: the red cube, a ramp, a ring, a pond and a lava pit.
    Put(ctx, "RedCube", Mesh::RoundedBox({2, 2, 2}, 0.15f, 2), Material::Create({0.92f, 0.16f, 0.14f, 1}), {-4.5f, 1, -9});
    Put(ctx, "Ramp", Mesh::Wedge({3, 1.5f, 5}), Material::Create({0.98f, 0.72f, 0.20f, 1}), {5, 0.75f, -9});
    Put(ctx, "Ring", Mesh::Torus(1.2f, 0.3f), Material::Create({0.30f, 0.55f, 0.98f, 1}), {0, 2.6f, 12}, {90, 0, 0});
    auto rim = Material::Create({0.80f, 0.78f, 0.74f, 1});
    // The discs are stacked so that each top shows: the rim ends at y = 0.40, the bed at 0.42 and
    // the water at 0.47, with shrinking radii. Keep that order when changing a height.
    Put(ctx, "PondRim", Mesh::Cylinder(4.6f, 0.4f, 24), rim, {22, 0.2f, -24});
    Put(ctx, "PondBed", Mesh::Cylinder(4.25f, 0.02f, 24), Material::Create({0.10f, 0.30f, 0.55f, 1}), {22, 0.41f, -24});
    Put(ctx, "Water", Mesh::Cylinder(4.2f, 0.1f, 24), surfaces::Water(), {22, 0.42f, -24})->GetComponent<MeshRenderer>()->castShadows = false;
    Put(ctx, "LavaRim", Mesh::Cylinder(3.6f, 0.4f, 20), Material::Create({0.30f, 0.26f, 0.26f, 1}), {-22, 0.2f, -24});
    GameObject* lava = Put(ctx, "Lava", Mesh::Cylinder(3.2f, 0.1f, 20), surfaces::Lava(), {-22, 0.42f, -24});
    // The 3.2 repeats the lava cylinder's radius; change them together.
    surfaces::AddEmbers(*lava, 3.2f);

    // A fountain of sparks at the crossroads.
    GameObject* fountain = ctx.CreateGameObject("Fountain");
    fountain->transform().SetPosition({0, 0.2f, 0});
    auto* sparks = fountain->AddComponent<ParticleSystem>();
    sparks->rateOverTime = 40;
    sparks->coneAngle = 18;
    sparks->startSpeed = 7;
    // At 40 sparks a second, a life of 1.4 seconds keeps about 56 alive at once.
    sparks->startLifetime = 1.4f;
    sparks->gravityModifier = 0.8f;
    sparks->startSize = 0.28f;
    sparks->startColor = {0.6f, 0.9f, 1.0f, 1};
    sparks->endColor = {1, 1, 1, 0};
    Put(ctx, "Basin", Mesh::Cylinder(1.6f, 0.4f, 20), rim, {0, 0.2f, 0});

    // The player with a world-space health bar and a rope to a post.
    GameObject* hero = Character(ctx, {2, 0, -6}, {0.95f, 0.30f, 0.30f, 1}, 0);
    GameObject* bar = ctx.CreateGameObject("HealthBar", &hero->transform());
    bar->transform().SetLocalPosition({0, 2.35f, 0});
    bar->AddComponent<Billboard>();
    // Set 0.01 behind the fill so the two quads do not share a plane and flicker.
    Put(ctx, "BarBack", Mesh::Quad(1.2f, 0.16f), Material::Unlit({0.1f, 0.1f, 0.1f, 1}), {0, 0, 0.01f}, {}, Vector3::one(), &bar->transform());
    GameObject* fill = Put(ctx, "BarFill", Mesh::Quad(1.0f, 0.1f), Material::Unlit({0.3f, 0.95f, 0.35f, 1}), {-0.11f, 0, 0}, {},
                           {0.7f * 1.12f, 1, 1}, &bar->transform());
    (void)fill;
    Put(ctx, "Post", Mesh::Cylinder(0.08f, 2.2f, 8), trunk, {5.5f, 1.1f, -4});
    GameObject* rope = ctx.CreateGameObject("Rope");
    auto* line = rope->AddComponent<LineRenderer>();
    // Fixed points, not tied to the hero or the post: if either is moved, these must be changed
    // too.
    line->SetPositions({{2.3f, 1.2f, -6}, {3.9f, 0.9f, -5}, {5.5f, 2.1f, -4}});
    line->startWidth = line->endWidth = 0.06f;
    line->startColor = line->endColor = {0.95f, 0.85f, 0.4f, 1};

    // Shop window: a second camera draws a spinning character into a texture on a sign.
    const int previewLayer = 20;
    ctx.layers().SetLayerName(previewLayer, "Preview");
    auto preview = std::make_shared<RenderTexture>(256, 256);
    GameObject* model = Character(ctx, {500, 0, 500}, {0.3f, 0.55f, 0.98f, 1}, previewLayer);
    model->AddComponent<Spin>();
    GameObject* pc = ctx.CreateGameObject("PreviewCamera");
    // Stands 2.6 in front of the model, on the side of its face. With a 40 degree view it sees
    // heights from about 0.15 to 2.05 there, just enough for the head, whose top is at 2.05.
    pc->transform().SetPosition({500, 1.1f, 497.4f});
    auto* previewCam = pc->AddComponent<Camera>();
    previewCam->targetTexture = preview;
    previewCam->cullingMask = LayerMask::Of(previewLayer);
    previewCam->clearFlags = CameraClearFlags::SolidColor;
    previewCam->backgroundColor = {1.0f, 0.86f, 0.45f, 1};
    previewCam->fieldOfView = 40;
    previewCam->allowShadows = false;
    auto sign = Material::Unlit(Color::white());
    // The camera and this material hold the same texture, so what the preview camera draws appears
    // on the sign without a copy.
    sign->texture = preview;
    Put(ctx, "SignFrame", Mesh::Box({3.4f, 3.4f, 0.2f}), Material::Create({0.35f, 0.25f, 0.2f, 1}), {-5, 3, 6.1f});
    // The frame's front face is at 6.1 - 0.1 = 6.0, so the picture sits 0.02 before it.
    Put(ctx, "SignPicture", Mesh::Quad(3, 3), sign, {-5, 3, 5.98f});
    Put(ctx, "SignLeg", Mesh::Cylinder(0.15f, 1.4f, 8), trunk, {-5, 0.7f, 6.1f});

    GameObject* camGo = ctx.CreateGameObject("Main Camera");
    camGo->SetTag("MainCamera");
    camGo->transform().SetPosition({5.5f, 8, -24});
    camGo->transform().LookAt({-2, 1, -2});
    auto* cam = camGo->AddComponent<Camera>();
    // The complement of the preview camera's mask, so the spinning model shows up only on the
    // sign.
    cam->cullingMask = ~LayerMask::Of(previewLayer);
    cam->farClipPlane = 400;
    camGo->AddComponent<FreeFlyCamera>();
    return {cam};
}

}  // namespace engine
