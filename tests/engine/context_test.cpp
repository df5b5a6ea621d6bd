// Scenes, templates, finds, statics and the independence of contexts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

// A component whose effects can be counted: value shows whether data travels with a copy, starts
// shows whether and how often Start ran.
struct Marker : Component {
    int value = 0;
    int starts = 0;
    void Start() override { ++starts; }
};
// Has no behaviour; it is a second type, so that searches by type have something to tell apart
// from Marker.
struct Other : Component {};

// A template as game content writes one: a root with a child, built from code.
GameObject* BuildCrate(Context& ctx) {
    GameObject* root = ctx.CreateGameObject("Crate");
    // The tag goes on the root alone, so a search by tag finds one object per crate and not its
    // lid.
    root->SetTag("Prop");
    root->AddComponent<Marker>()->value = 7;
    GameObject* lid = ctx.CreateGameObject("Lid", &root->transform());
    lid->AddComponent<Other>();
    lid->transform().SetLocalPosition({0, 1, 0});
    return root;
}

TEST(ContextTest, InstantiateByTemplateNamePlacesTheTree) {
    Context ctx;
    ctx.RegisterTemplate("Crate", BuildCrate);
    GameObject* parent = ctx.CreateGameObject("Parent");
    parent->transform().SetPosition({10, 0, 0});

    // The parent stands at x = 10 while the crate is asked for at x = 1. Were the position taken
    // as local, the crate would end up at x = 11.
    GameObject* crate = ctx.Instantiate("Crate", {1, 2, 3}, Quaternion::Euler(0, 90, 0), &parent->transform());
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->templateName(), "Crate");
    EXPECT_EQ(crate->transform().parent(), &parent->transform());
    EXPECT_EQ(crate->transform().position(), Vector3(1, 2, 3)) << "position and rotation are world values";
    Transform* lid = crate->transform().Find("Lid");
    ASSERT_NE(lid, nullptr);
    // The lid sits 1 up in the crate's space, which is turned 90 degrees about up.
    EXPECT_EQ(lid->position(), Vector3(1, 3, 3));
    // The searches run in both directions: down from the crate to the lid's component, then up
    // from the lid to the root's Marker with its value of 7.
    EXPECT_EQ(crate->GetComponentInChildren<Other>(), lid->gameObject().GetComponent<Other>());
    EXPECT_EQ(lid->gameObject().GetComponentInParent<Marker>()->value, 7);
}

TEST(ContextTest, UnknownTemplateYieldsNoneAndALogLine) {
    Context ctx;
    ctx.log().StartCapture();
    EXPECT_EQ(ctx.Instantiate("NoSuchThing"), nullptr);
    EXPECT_TRUE(ctx.log().CapturedContains("NoSuchThing"));
    // The failed call must not leave a half-made object behind.
    EXPECT_EQ(ctx.objectCount(), 0u);
}

TEST(ContextTest, InstantiateCopiesAnObjectAndItsChildren) {
    Context ctx;
    GameObject* original = BuildCrate(ctx);
    // Both changes are made after the build, so the copy can only show 42 and an inactive lid if
    // it was taken from the live object. Running the builder again would give 7 and an active lid.
    original->GetComponent<Marker>()->value = 42;
    original->transform().GetChild(0)->gameObject().SetActive(false);
    GameObject* copy = ctx.Instantiate(*original, {5, 0, 0}, Quaternion::identity());
    EXPECT_EQ(copy->name(), "Crate(Clone)");
    EXPECT_EQ(copy->tag(), "Prop");
    EXPECT_NE(copy->GetComponent<Marker>(), original->GetComponent<Marker>());
    EXPECT_EQ(copy->GetComponent<Marker>()->value, 42);
    ASSERT_EQ(copy->transform().childCount(), 1);
    EXPECT_FALSE(copy->transform().GetChild(0)->gameObject().activeSelf());
    EXPECT_EQ(copy->transform().GetChild(0)->localPosition(), Vector3(0, 1, 0));
}

TEST(ContextTest, TemplateBuildersFinishBeforeAwake) {
    // Awake of the root must already see the child the builder adds after it.
    struct NeedsChild : Component {
        bool sawChild = false;
        void Awake() override { sawChild = transform().childCount() == 1; }
    };
    Context ctx;
    ctx.RegisterTemplate("T", [](Context& c) {
        GameObject* root = c.CreateGameObject("root");
        // Outside a template, adding a component to an active object runs its Awake at once, when
        // this root would still have no child. The builder adds them in this order to show that
        // Awake is held back until it returns.
        root->AddComponent<NeedsChild>();
        c.CreateGameObject("child", &root->transform());
        return root;
    });
    EXPECT_TRUE(ctx.Instantiate("T")->GetComponent<NeedsChild>()->sawChild);
}

TEST(ContextTest, FindsByNameTagAndType) {
    Context ctx;
    GameObject* a = BuildCrate(ctx);
    GameObject* b = BuildCrate(ctx);
    b->SetName("Crate2");
    GameObject* hidden = BuildCrate(ctx);
    hidden->SetName("Hidden");
    // Switching off the root hides its lid as well, which is why the default search for Other
    // finds two and not three.
    hidden->SetActive(false);

    EXPECT_EQ(ctx.Find("Crate"), a);
    EXPECT_EQ(ctx.Find("Hidden"), nullptr) << "Find sees active objects only";
    EXPECT_EQ(ctx.FindWithTag("Prop"), a);
    EXPECT_EQ(ctx.FindGameObjectsWithTag("Prop").size(), 2u);
    EXPECT_EQ(ctx.FindObjectsOfType<Marker>().size(), 2u);
    EXPECT_EQ(ctx.FindObjectsOfType<Marker>(true).size(), 3u);
    EXPECT_EQ(ctx.FindObjectOfType<Marker>(), a->GetComponent<Marker>());
    EXPECT_EQ(ctx.FindObjectsOfType<Other>().size(), 2u);
    // Asking for the base type matches every component, the transforms included, and the search
    // starts with the object itself.
    EXPECT_EQ(a->GetComponentsInChildren<Component>().size(), 4u) << "two transforms, a marker, an other";
    // Called on the inactive object directly, the search still skips it unless inactive objects
    // are asked for.
    EXPECT_EQ(hidden->GetComponentInChildren<Other>(), nullptr);
    EXPECT_NE(hidden->GetComponentInChildren<Other>(true), nullptr);
}

TEST(ContextTest, SceneLoadKeepsSurvivorsAndStartsTheNewSceneNextFrame) {
    Context ctx({.virtualDt = 0.1});
    std::vector<std::string> loaded;
    ctx.sceneLoaded.Subscribe([&](const std::string& n) { loaded.push_back(n); });
    ctx.RegisterScene("MainMenu", [](Context& c) { c.CreateGameObject("Menu")->AddComponent<Marker>(); });
    GameObject* manager = ctx.CreateGameObject("Manager");
    GameObject* managerChild = ctx.CreateGameObject("Child", &manager->transform());
    ctx.DontDestroyOnLoad(managerChild);  // marks the whole hierarchy, from its root
    Ref<GameObject> old = ctx.CreateGameObject("OldSceneThing");
    // Five frames of 0.1 s let the level time move away from zero first, so the reset checked
    // below is a real change.
    ctx.RunFrames(5);

    ctx.LoadScene("MainMenu");
    EXPECT_EQ(ctx.activeSceneName(), "") << "the change waits for the frame's end";
    ctx.Step();
    EXPECT_EQ(ctx.activeSceneName(), "MainMenu");
    EXPECT_EQ(loaded, (std::vector<std::string>{"MainMenu"}));
    EXPECT_FALSE(old);
    EXPECT_NE(ctx.Find("Manager"), nullptr);
    EXPECT_NE(ctx.Find("Child"), nullptr);
    Marker* menu = ctx.FindObjectOfType<Marker>();
    ASSERT_NE(menu, nullptr);
    // The new scene is built at the end of the step that loads it, so its objects exist but have
    // not had a frame yet. The following Step brings Start and the first 0.1 s of level time.
    EXPECT_EQ(menu->starts, 0);
    EXPECT_DOUBLE_EQ(ctx.time().timeSinceLevelLoad, 0.0);
    ctx.Step();
    EXPECT_EQ(menu->starts, 1);
    EXPECT_NEAR(ctx.time().timeSinceLevelLoad, 0.1, 1e-9);
}

// Tearing down the old scene may ask for the scene being loaded (a room left on the way back to
// the menu): it is built once, not again a frame later.
struct AsksForMenuOnDestroy : Component {
    void OnDestroy() override { context().LoadScene("MainMenu"); }
};

TEST(ContextTest, AskingForTheSceneBeingLoadedBuildsItOnce) {
    Context ctx({.virtualDt = 0.1});
    int builds = 0;
    ctx.RegisterScene("MainMenu", [&](Context&) { ++builds; });
    ctx.RegisterScene("Game", [](Context& c) { c.CreateGameObject("Room")->AddComponent<AsksForMenuOnDestroy>(); });
    ctx.LoadScene("Game");
    ctx.Step();
    ctx.LoadScene("MainMenu");
    EXPECT_EQ(ctx.pendingSceneName(), "MainMenu");
    // The first frame tears down the room, whose OnDestroy asks for the menu again while the menu
    // is being loaded. The two further frames give a wrongly queued second load time to raise
    // builds to 2.
    ctx.RunFrames(3);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(ctx.activeSceneName(), "MainMenu");
    EXPECT_EQ(ctx.pendingSceneName(), "");
}

TEST(ContextTest, UnknownSceneIsLoggedAndIgnored) {
    Context ctx;
    ctx.log().StartCapture();
    Ref<GameObject> keep = ctx.CreateGameObject("keep");
    ctx.LoadScene("Nowhere");
    ctx.Step();
    // An unknown name must be turned down before the current scene is torn down, or this object
    // would be gone.
    EXPECT_TRUE(keep);
    EXPECT_TRUE(ctx.log().CapturedContains("Nowhere"));
}

// A plain struct, not a component. Static<Wallet>() gives each context its own instance and needs
// no registration beforehand.
struct Wallet { int coins = 0; Event<int> changed; };

TEST(ContextTest, TwoContextsShareNothing) {
    Context a({.seed = 1, .virtualDt = 0.02});
    Context b({.seed = 1, .virtualDt = 0.05});
    a.Static<Wallet>().coins = 30;
    EXPECT_EQ(b.Static<Wallet>().coins, 0);
    // FindStatic only looks: a type this context never asked for comes back as null and is not
    // created.
    EXPECT_EQ(b.FindStatic<Marker>(), nullptr);

    a.CreateGameObject("OnlyInA");
    EXPECT_EQ(b.Find("OnlyInA"), nullptr);

    // Different frame lengths make shared time visible: 10 frames of 0.02 s are 0.2 s, 2 frames of
    // 0.05 s are 0.1 s.
    a.RunFrames(10);
    b.RunFrames(2);
    EXPECT_NEAR(a.time().time, 0.2, 1e-9);
    EXPECT_NEAR(b.time().time, 0.1, 1e-9);

    // Same seed, same draws; drawing from one leaves the other's sequence alone.
    const float first = a.random().value();
    // These draws move a's sequence on before b has drawn at all. With a shared generator, b's
    // first value would be a's twelfth.
    for (int i = 0; i < 10; ++i) a.random().value();
    EXPECT_EQ(b.random().value(), first);

    a.RegisterTemplate("T", [](Context& c) { return c.CreateGameObject("t"); });
    EXPECT_FALSE(b.HasTemplate("T"));
}

TEST(ContextTest, CurrentContextFollowsTheSteppingContext) {
    Context a, b;
    struct Probe : Component {
        Context* seen = nullptr;
        void Update() override { seen = Context::Current(); }
    };
    Probe* pa = a.CreateGameObject("p")->AddComponent<Probe>();
    Probe* pb = b.CreateGameObject("p")->AddComponent<Probe>();
    EXPECT_EQ(Context::Current(), nullptr);
    a.StepBy(0.01); a.StepBy(0.01);
    // Stepping b after a must leave a's probe as it was, so pa still holds a's address at the end.
    b.StepBy(0.01); b.StepBy(0.01);
    EXPECT_EQ(pa->seen, &a);
    EXPECT_EQ(pb->seen, &b);
    EXPECT_EQ(Context::Current(), nullptr);
}

TEST(ContextTest, StaticsOutliveObjectsOnTeardown) {
    // A component that unsubscribes from a static event in OnDestroy must find it still there.
    struct Listener : Component {
        EventToken token;
        // The token is kept because OnDestroy needs it to remove exactly this subscription.
        void Awake() override { token = context().Static<Wallet>().changed.Subscribe([](int) {}); }
        void OnDestroy() override { context().Static<Wallet>().changed.Unsubscribe(token); }
    };
    auto ctx = std::make_unique<Context>();
    ctx->CreateGameObject("l")->AddComponent<Listener>();
    // Proves that the subscription exists; without it OnDestroy would have nothing to remove and
    // the teardown would test little.
    EXPECT_EQ(ctx->Static<Wallet>().changed.subscriberCount(), 1u);
    ctx.reset();  // must not touch freed statics (ASan builds catch it)
}

TEST(LayersTest, NamesAndMasks) {
    Layers layers;
    layers.SetLayerName(8, "Player");
    layers.SetLayerName(9, "Vehicle");
    EXPECT_EQ(layers.NameToLayer("Default"), 0);
    EXPECT_EQ(layers.NameToLayer("Player"), 8);
    EXPECT_EQ(layers.NameToLayer("Nope"), -1);
    EXPECT_EQ(layers.LayerToName(9), "Vehicle");
    // The mask has 32 bits, so 40 lies outside the layers; it gives an empty name and not a read
    // past the table.
    EXPECT_EQ(layers.LayerToName(40), "");
    // The unknown name adds no bit: the result is 256 + 512 = 768. Its index of -1 must not be
    // used as a shift count, which C++ leaves undefined.
    LayerMask mask = layers.GetMask({"Player", "Vehicle", "Nope"});
    EXPECT_EQ(mask.value, (1u << 8) | (1u << 9));
    EXPECT_TRUE(mask.Contains(8));
    EXPECT_FALSE(mask.Contains(0));
    EXPECT_TRUE(LayerMask::Everything().Contains(31));
}

}  // namespace
