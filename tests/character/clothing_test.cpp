// The character's appearance: skins and worn items from the shipped catalog, what the character
// wears at start, and what it hides in first person, at death, in vehicles and after a respawn.
#include <string>
#include <vector>

#include "Fixtures.h"
#include "engine/render/Renderers.h"
#include "game/cameras/PlayerCameras.h"
#include "game/character/PlayerClothingManager.h"
#include "game/content/WearableLooks.h"

using namespace game;
using chartest::Member;
using chartest::ShippedCatalog;
using engine::GameObject;
using engine::Vector3;

namespace {

bool Shown(const GameObject* go) { return go && go->activeInHierarchy(); }
bool Shown(const engine::Ref<GameObject>& go) { return Shown(go.get()); }

int Children(const engine::Ref<engine::Transform>& t) { return t ? t->childCount() : -1; }

// A lone character with the shipped catalog; the match controller only carries the camera mode.
class Clothing : public chartest::SoloWorld {
protected:
    void SetUp() override {
        ctx.CreateGameObject("Managers")->AddComponent<DataModel>(ShippedCatalog());
        ASSERT_NE(DataModel::instance(), nullptr);
    }
    PlayerClothingManager* Dressed(game::CameraMode mode = game::CameraMode::TPS) {
        gc = CameraMode(mode);
        me = Spawn({0, 0, 0});
        looks = me->GetComponent<PlayerClothingManager>();
        return looks;
    }
    GameObject* SkinBody() { return looks->skinBody(); }

    GameController* gc = nullptr;
    CharacterMotor* me = nullptr;
    PlayerClothingManager* looks = nullptr;
};

// ---------------------------------------------------------------- what the character wears at start

TEST_F(Clothing, NothingSelectedWearsTheFirstSkinAndTheFirstOfEveryItem) {
    Dressed();
    ASSERT_NE(looks, nullptr);
    ASSERT_TRUE(looks->currentSkin().has_value());
    EXPECT_EQ(looks->currentSkin()->templateName, "Skin_skin_sunny");
    ASSERT_NE(looks->Hat.get(), nullptr);
    EXPECT_EQ(looks->Hat->name(), "Hat_hat_none");
    ASSERT_NE(looks->Eyes(), nullptr);
    EXPECT_EQ(looks->Eyes()->name(), "Eyes_eyes_round");
    ASSERT_NE(looks->Smile(), nullptr);
    EXPECT_EQ(looks->Smile()->name(), "Smile_smile_happy");
    ASSERT_NE(looks->ShoesLeft.get(), nullptr);
    ASSERT_NE(looks->ShoesRight.get(), nullptr);
    EXPECT_EQ(looks->ShoesLeft->name(), "Shoes_shoes_sneakers");
    // Each copy sits on its pivot with unit local scale, so it is rig-sized whatever the root's scale.
    EXPECT_EQ(&looks->ShoesRight->transform().parent()->gameObject(), &me->transform().Find("rightShoesPivot")->gameObject());
    EXPECT_EQ(looks->Eyes()->transform().localScale(), Vector3::one());
    EXPECT_NEAR(looks->Eyes()->transform().localPosition().magnitude(), 0, 1e-5f);
    // The ball skin put on its own body, with its picture.
    ASSERT_NE(SkinBody(), nullptr);
    auto* r = SkinBody()->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->material().texture, nullptr);
    EXPECT_EQ(r->material().texture->name, "skin_skin_sunny");
}

TEST_F(Clothing, FirstPersonOwnerStartsWithTheHatHidden) {
    Dressed(game::CameraMode::FPS);
    ASSERT_NE(looks->Hat.get(), nullptr);
    EXPECT_FALSE(looks->Hat->activeSelf());
}

// ---------------------------------------------------------------- skins

TEST_F(Clothing, SkinKindsReplaceOrKeepTheBody) {
    Dressed();
    struct Case {
        const char* skin;
        bool newBody;
        const char* texture;  // on a new ball body; "" for a model skin
    };
    const Case cases[] = {
        {"skin_robot", true, ""},             // Mesh: a copy of the skin object itself
        {"skin_dice", false, ""},             // Cube: the body stays
        {"skin_zebra", true, "skin_skin_zebra"},  // Ball with a body model: the model, with the picture
        {"skin_pancake", false, ""},          // Disk: the body stays
        {"skin_astronaut", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        GameObject* before = SkinBody();
        looks->ApplySkin(c.skin);
        GameObject* after = SkinBody();
        ASSERT_NE(after, nullptr);
        if (!c.newBody) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_NE(after, before);
        EXPECT_EQ(&after->transform().parent()->gameObject(), &me->bodyContainer->gameObject());
        EXPECT_NEAR(after->transform().localPosition().magnitude(), 0, 1e-5f);
        EXPECT_EQ(after->transform().localScale(), (Vector3{1, 1, 0.88f}));
        EXPECT_EQ(after->name(), "skinBody");
        if (*c.texture) {
            EXPECT_EQ(after->GetComponent<engine::MeshRenderer>()->material().texture->name, c.texture);
        }
        Frames(1);  // the old body goes at the frame's end
        EXPECT_EQ(me->transform().Find("bodyContainer/skinBody"), &after->transform());
    }
}

TEST_F(Clothing, AnUnknownSkinIsTheFirstSkin) {
    Dressed();
    looks->ApplySkin("skin_robot");
    looks->ApplySkin("no_such_skin");
    EXPECT_EQ(looks->currentSkin()->templateName, "Skin_skin_sunny");
}

TEST_F(Clothing, ASkinThatCannotWearAHatMakesNoneAndKeepsTheOldOneHidden) {
    Dressed();
    looks->WearHat("hat_cap");
    GameObject* cap = looks->Hat.get();
    ASSERT_TRUE(Shown(cap));
    looks->ApplySkin("skin_pancake");  // no hats on a pancake
    EXPECT_FALSE(cap->activeSelf());
    looks->WearHat("hat_tophat");
    Frames(1);
    EXPECT_EQ(looks->Hat.get(), cap);
    EXPECT_FALSE(cap->activeSelf());
    EXPECT_EQ(Children(looks->hatPivot), 1);
    // Nothing that shows the head again brings it back while the skin cannot wear it.
    looks->ShowHat(true);
    me->PlayerRespawned.Raise(me);
    EXPECT_FALSE(cap->activeSelf());
    // A skin that can wear it shows it again.
    looks->ApplySkin("skin_grape");
    EXPECT_TRUE(cap->activeSelf());
}

TEST_F(Clothing, ASkinThatCannotWearEyesOrASmileHasNone) {
    Dressed();
    looks->ApplySkin("skin_crate");  // eyes but no smile
    EXPECT_TRUE(Shown(looks->Eyes()));
    EXPECT_FALSE(looks->Smile()->activeSelf());
    looks->WearSmile("smile_grin");
    EXPECT_EQ(looks->Smile(), nullptr);
    looks->WearEyes("eyes_stars");
    ASSERT_NE(looks->Eyes(), nullptr);
    EXPECT_EQ(looks->Eyes()->name(), "Eyes_eyes_stars");
    Frames(1);
    EXPECT_EQ(Children(looks->smilePivot), 0);
    EXPECT_EQ(Children(looks->eyesPivot), 1);
}

// ---------------------------------------------------------------- lookups that find nothing

TEST_F(Clothing, AnIdTheCatalogDoesNotKnowWearsNothingAndCopiesNothing) {
    Dressed();
    ctx.log().StartCapture();
    looks->WearHat("no_such_hat");
    looks->WearShoes("no_such_shoes");
    looks->WearEyes("no_such_eyes");
    looks->WearSmile("");
    Frames(1);
    EXPECT_EQ(looks->Hat.get(), nullptr);
    EXPECT_EQ(looks->ShoesLeft.get(), nullptr);
    EXPECT_EQ(looks->ShoesRight.get(), nullptr);
    EXPECT_EQ(looks->Eyes(), nullptr);
    EXPECT_EQ(looks->Smile(), nullptr);
    EXPECT_EQ(Children(looks->hatPivot) + Children(looks->eyesPivot) + Children(looks->smilePivot), 0);
    EXPECT_FALSE(ctx.log().CapturedContains("template"));
    // The reactions skip the parts that are not there.
    me->PlayerCrashed.Raise(me);
    me->PlayerRespawned.Raise(me);
    EXPECT_TRUE(Shown(SkinBody()));
}

// ---------------------------------------------------------------- death, respawn, vehicles

TEST_F(Clothing, DeathHidesEverythingAndRespawnShowsItWithTheHatPerCameraMode) {
    struct Case {
        game::CameraMode mode;
        bool hatAfterRespawn;
    };
    for (const Case c : {Case{game::CameraMode::TPS, true}, Case{game::CameraMode::FPS, false}}) {
        SCOPED_TRACE(c.mode == game::CameraMode::FPS ? "first person" : "third person");
        Dressed(c.mode);
        looks->WearHat("hat_cowboy");
        me->PlayerCrashed.Raise(me);
        for (GameObject* part : {looks->Hat.get(), looks->ShoesLeft.get(), looks->ShoesRight.get(), looks->Eyes(),
                                 looks->Smile(), SkinBody(), looks->armsContainer.get(), looks->jetpack.get()})
            EXPECT_FALSE(Shown(part)) << part->name();
        me->PlayerRespawned.Raise(me);
        for (GameObject* part : {looks->ShoesLeft.get(), looks->ShoesRight.get(), looks->Eyes(), looks->Smile(),
                                 SkinBody(), looks->armsContainer.get(), looks->jetpack.get()})
            EXPECT_TRUE(Shown(part)) << part->name();
        EXPECT_EQ(looks->Hat->activeSelf(), c.hatAfterRespawn);
        ctx.Destroy(&me->gameObject());
        ctx.Destroy(&gc->gameObject());
        Frames(1);
    }
}

TEST_F(Clothing, VehiclesHideTheRiderUnlessItSitsOnAMotorbikeOrAHorse) {
    Dressed();
    looks->WearHat("hat_cap");
    auto parts = [&] {
        return std::vector<GameObject*>{looks->Hat.get(), looks->ShoesLeft.get(), looks->ShoesRight.get(),
                                        looks->Eyes(), looks->Smile(), SkinBody(), looks->armsContainer.get(),
                                        looks->jetpack.get()};
    };
    struct Case {
        VehicleType type;
        bool seen;
    };
    const Case cases[] = {{VehicleType::Car, false}, {VehicleType::Moto, true}, {VehicleType::Heli, false},
                          {VehicleType::Plane, false}, {VehicleType::Horse, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        me->PlayerSitCar.Raise(c.type);
        for (GameObject* p : parts()) EXPECT_EQ(Shown(p), c.seen) << p->name();
        me->PlayerLeaveCar.Raise(c.type);
        for (GameObject* p : parts()) EXPECT_TRUE(Shown(p)) << p->name();
    }
    // Getting off a horse or a motorbike changes nothing: a rider who died on it stays hidden.
    me->PlayerSitCar.Raise(VehicleType::Horse);
    me->PlayerCrashed.Raise(me);
    me->PlayerLeaveCar.Raise(VehicleType::Horse);
    for (GameObject* p : parts()) EXPECT_FALSE(Shown(p)) << p->name();
}

// Coming from first person (the body container off), a rider on a motorbike or a horse shows its
// whole body to the vehicle camera; a car keeps it hidden.
TEST_F(Clothing, ARiderComingFromFirstPersonRidesWithItsBody) {
    Dressed();
    for (VehicleType type : {VehicleType::Moto, VehicleType::Horse, VehicleType::Car}) {
        SCOPED_TRACE(static_cast<int>(type));
        looks->ShowHead(false);  // what the first-person camera does
        me->PlayerSitCar.Raise(type);
        const bool open = type != VehicleType::Car;
        EXPECT_EQ(me->bodyContainer->gameObject().activeSelf(), open);
        EXPECT_EQ(Shown(SkinBody()), open);
        me->PlayerLeaveCar.Raise(type);
    }
}

TEST_F(Clothing, LeavingACarDeadDoesNotShowTheBody) {
    Dressed();
    me->PlayerSitCar.Raise(VehicleType::Car);
    me->playerInfo.hitPoints = 0;
    me->PlayerCrashed.Raise(me);
    me->PlayerLeaveCar.Raise(VehicleType::Car);
    EXPECT_FALSE(Shown(SkinBody()));
    EXPECT_FALSE(Shown(looks->Eyes()));
    me->playerInfo.hitPoints = 70;
    me->PlayerRespawned.Raise(me);
    EXPECT_TRUE(Shown(SkinBody()));
}

TEST_F(Clothing, ADestroyedAppearanceStopsListening) {
    const size_t fpsBefore = FPSCamera::Enabled().subscriberCount();
    const size_t tpsBefore = TPSCamera::Enabled().subscriberCount();
    Dressed();
    EXPECT_EQ(FPSCamera::Enabled().subscriberCount(), fpsBefore + 1);  // the owner listens to its cameras
    // The character's sounds listen for its death too.
    const size_t crashedWithLooks = me->PlayerCrashed.subscriberCount();
    ASSERT_GE(crashedWithLooks, 1u);
    ctx.Destroy(looks);
    Frames(1);
    // Anything left subscribed would reach freed memory on the next raise.
    EXPECT_EQ(me->PlayerCrashed.subscriberCount(), crashedWithLooks - 1);
    EXPECT_EQ(me->PlayerRespawned.subscriberCount(), 0u);
    EXPECT_EQ(me->PlayerSitCar.subscriberCount(), 0u);
    EXPECT_EQ(me->PlayerLeaveCar.subscriberCount(), 0u);
    EXPECT_EQ(FPSCamera::Enabled().subscriberCount(), fpsBefore);
    EXPECT_EQ(TPSCamera::Enabled().subscriberCount(), tpsBefore);
}

// ---------------------------------------------------------------- the bitten face

TEST_F(Clothing, TheBittenFaceStandsInForTheEyesAndSmileUntilUndone) {
    Dressed();
    looks->ApplyBittedSmileAndEyes();
    looks->ApplyBittedSmileAndEyes();  // twice: still one face
    Frames(1);
    ASSERT_NE(looks->BittedEyes(), nullptr);
    ASSERT_NE(looks->BittedSmile(), nullptr);
    EXPECT_FALSE(looks->Eyes()->activeSelf());
    EXPECT_FALSE(looks->Smile()->activeSelf());
    EXPECT_EQ(Children(looks->eyesPivot), 2);  // the eyes (hidden) and one bitten pair
    looks->ShowHat(true);  // showing the head keeps the bitten face on
    EXPECT_FALSE(looks->Eyes()->activeSelf());
    looks->UndoBittedSmileAndEyes();
    Frames(1);
    EXPECT_EQ(looks->BittedEyes(), nullptr);
    EXPECT_EQ(looks->BittedSmile(), nullptr);
    EXPECT_TRUE(looks->Eyes()->activeSelf());
    EXPECT_TRUE(looks->Smile()->activeSelf());
    EXPECT_EQ(Children(looks->eyesPivot), 1);
    // A skin without a smile gets bitten eyes only.
    looks->ApplySkin("skin_crate");
    looks->ApplyBittedSmileAndEyes();
    EXPECT_NE(looks->BittedEyes(), nullptr);
    EXPECT_EQ(looks->BittedSmile(), nullptr);
}

// ---------------------------------------------------------------- the catalog's looks

TEST_F(Clothing, EveryCatalogItemHasALookUnderItsTemplateName) {
    const DataModel& dm = *DataModel::instance();
    struct Name {
        std::string name;
        bool visible;  // a model to see (the empty hat and the skins that keep the body have none)
    };
    std::vector<Name> names;
    for (const auto* list : {&dm.Hats, &dm.Shoes, &dm.Eyes, &dm.Smiles})
        for (const CatalogEntry& e : *list) names.push_back({e.templateName, e.shopItem.id != "hat_none"});
    for (const auto* list : {&dm.Skins, &dm.Skins2})
        for (const SkinData& s : *list) {
            names.push_back({s.templateName, s.meshType == MeshType::Mesh});
            if (!s.meshSkin.empty()) names.push_back({s.meshSkin, true});
        }
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        ASSERT_TRUE(ctx.HasTemplate(n.name));
        GameObject* go = ctx.Instantiate(n.name);
        ASSERT_NE(go, nullptr);
        size_t triangles = 0;
        for (auto* r : go->GetComponentsInChildren<engine::MeshRenderer>(true)) triangles += r->mesh ? r->mesh->triangleCount() : 0;
        EXPECT_EQ(triangles > 0, n.visible);
        if (n.name.rfind("Skin_", 0) == 0) {
            EXPECT_NE(go->GetComponent<Skin>(), nullptr);
        }
    }
}

TEST_F(Clothing, EverySkinPictureDiffersFromTheOthers) {
    const DataModel& dm = *DataModel::instance();
    std::vector<std::pair<std::string, engine::Color>> seen;
    for (const auto* list : {&dm.Skins, &dm.Skins2})
        for (const SkinData& s : *list) {
            if (s.meshType != MeshType::Ball) continue;
            const engine::Image& img = SkinTexture(ctx, s.texture)->image();
            ASSERT_FALSE(img.empty()) << s.texture;
            const engine::Color mean = img.Average(img.width / 2, img.height / 2, img.width);
            for (const auto& [name, other] : seen) {
                const float d = std::fabs(mean.r - other.r) + std::fabs(mean.g - other.g) + std::fabs(mean.b - other.b);
                EXPECT_GT(d, 0.05f) << s.texture << " looks like " << name;
            }
            seen.emplace_back(s.texture, mean);
        }
}

// ---------------------------------------------------------------- owner and copies in a room

class ClothingRoom : public chartest::RoomTest {
protected:
    // Joins with the shipped catalog in place of the fixture's empty one.
    Member& JoinDressed() {
        Member& m = Add();
        m.In([&] {
            DataModel* old = DataModel::instance();
            m.ctx.Destroy(old);
            return 0;
        });
        Step();
        m.In([&] {
            m.ctx.Find("Managers")->AddComponent<DataModel>(ShippedCatalog());
            MultiplayerController::SetGameType(GameMode::Sandbox);
            m.mc->selectedMapID = MapID::Empty;
            if (members.size() == 1) m.mc->CreateRoom("match", 10);
            else m.mc->JoinRandomRoomWithThisName("match");
            return 0;
        });
        EXPECT_TRUE(PumpUntil([&] { return m.ours() != nullptr && m.gc()->isJoinedRoom; }));
        return m;
    }
    static PlayerClothingManager* LooksOf(CharacterMotor* m) {
        return m ? m->GetComponent<PlayerClothingManager>() : nullptr;
    }
    static bool BodyShown(CharacterMotor* m) { return Shown(&m->bodyContainer->gameObject()); }
    static bool HatShown(CharacterMotor* m) { return Shown(LooksOf(m)->Hat); }
};

TEST_F(ClothingRoom, TheOwnerInFirstPersonNeverSeesItsBodyOrHatWhileOthersDo) {
    Member& a = JoinDressed();
    Member& b = JoinDressed();
    ASSERT_TRUE(PumpUntil([&] { return b.copyOf(a.viewOf(a.ours())) != nullptr; }));
    CharacterMotor* mine = a.ours();
    CharacterMotor* copy = b.copyOf(a.viewOf(mine));
    auto* sw = a.In([] { return CarOrPlayerSwitcher::instance(); });
    ASSERT_NE(sw, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return sw->fps() && sw->fps()->enabled(); }));
    a.In([&] { LooksOf(mine)->WearHat("hat_wizard"); return 0; });
    b.In([&] { LooksOf(copy)->WearHat("hat_wizard"); return 0; });
    a.In([&] { FPSCamera::Enabled().Raise(); return 0; });  // the camera switched on again
    ASSERT_EQ(a.gc()->cameraMode, CameraMode::FPS);

    // Every member dresses every copy from the same instantiation data.
    EXPECT_EQ(LooksOf(copy)->currentSkin()->templateName, LooksOf(mine)->currentSkin()->templateName);
    EXPECT_EQ(LooksOf(copy)->Eyes()->name(), LooksOf(mine)->Eyes()->name());

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(BodyShown(mine));
        EXPECT_FALSE(HatShown(mine));
        EXPECT_TRUE(BodyShown(copy));
        EXPECT_TRUE(HatShown(copy));
    };
    Steps(5);
    check("on foot");
    for (Member* m : {&a, &b})
        m->In([&] {
            CharacterMotor* c = m == &a ? mine : copy;
            c->PlayerCrashed.Raise(c);
            c->PlayerRespawned.Raise(c);
            return 0;
        });
    check("after a respawn");
    // B's cameras switching cannot touch A's copy on B.
    b.In([&] { FPSCamera::Enabled().Raise(); return 0; });
    check("another member's camera");

    // Third person shows the owner its own body and hat again.
    a.In([&] { sw->TottleCameras(); return 0; });
    ASSERT_TRUE(PumpUntil([&] { return sw->tps() && sw->tps()->enabled(); }, 20));
    EXPECT_TRUE(BodyShown(mine));
    EXPECT_TRUE(HatShown(mine));
    a.In([&] { sw->TottleCameras(); return 0; });
    ASSERT_TRUE(PumpUntil([&] { return sw->fps()->enabled(); }, 20));
    EXPECT_FALSE(BodyShown(mine));
    EXPECT_FALSE(HatShown(mine));
}

}  // namespace
