// The sandbox hands across room members: creating in front of the character, holding, letting
// go, picking up another member's object, deleting, the object limit, throwing, and the calls a
// peer can no longer misuse.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameTestUtil.h"
#include "RoomFixture.h"
#include "engine/physics/Rigidbody.h"
#include "game/arena/ArenaScript.h"
#include "game/core/MatchState.h"
#include "game/catalog/CatalogLoader.h"
#include "game/sandbox/InventoryObject.h"
#include "game/persistence/Prefs.h"
#include "game/sandbox/GameSavingManager.h"
#include "game/sandbox/PlayerInventaryManager.h"
#include "game/ui/GameWindow.h"
#include "game/ui/InventaryWidget.h"
#include "game/ui/MainMenu.h"
#include "game/ui/SavedMapsScreen.h"
#include "game/ui/ItemIcons.h"
#include "game/zombies/ZombieBot.h"
#include "game/zombies/ZombieTemplates.h"
#include "game/ui/ScreenManager.h"
#include "engine/ui/UI.h"

namespace {

using game::InventoryObject;
using game::PlayerInventaryManager;

class SandboxRoom : public gametest::RoomTest {
protected:
    SandboxRoom() { catalog = game::LoadCatalogDir(gametest::kRoomData + "/catalog").content; }

    static PlayerInventaryManager* Hands(gametest::Member& m) {
        game::CharacterMotor* c = m.ours();
        return c ? c->GetComponent<PlayerInventaryManager>() : nullptr;
    }
    static InventoryObject* Object(gametest::Member& m, int viewId) {
        auto* v = m.net->FindView(viewId);
        return v ? v->GetComponent<InventoryObject>() : nullptr;
    }
    static int Count(gametest::Member& m) {
        return m.In([&] { return static_cast<int>(m.ctx.FindObjectsOfType<InventoryObject>().size()); });
    }
    // Creates and keeps hold of an object; its view id.
    int CreateHeld(gametest::Member& m, const char* name = "WoodenBox") {
        InventoryObject* o = m.In([&] { return Hands(m)->CreateItem(name); });
        EXPECT_TRUE(o) << name;
        return o ? o->viewID() : 0;
    }
    void LetGo(gametest::Member& m) { m.In([&] { Hands(m)->DeselectCurrentItem(); return 0; }); }
};

TEST_F(SandboxRoom, ACreatedObjectIsHeldOnEveryMemberUntilLetGo) {
    gametest::Member& a = Join();
    gametest::Member& b = Join();
    ASSERT_TRUE(AllSeeEachOther());
    Steps(5);
    const int box = CreateHeld(a);
    Steps(10);
    ASSERT_TRUE(Object(b, box));
    EXPECT_TRUE(Object(a, box)->isSelected());
    EXPECT_TRUE(Object(b, box)->isSelected());
    // It was made on the pivot ahead of the character, and a second one is refused while holding.
    const engine::Vector3 body = a.ours()->bodyContainer->position();
    EXPECT_GT((Object(a, box)->transform().position() - body).magnitude(), 1.0f);
    EXPECT_FALSE(a.In([&] { return Hands(a)->CreateItem("WoodenBox"); }));
    // It is the one the remote copy of the holder says it holds.
    auto* copy = b.copyOf(a.viewOf(a.ours()))->GetComponent<PlayerInventaryManager>();
    EXPECT_EQ(copy->currentItemObject.get(), Object(b, box));

    LetGo(a);
    Steps(10);
    EXPECT_FALSE(Object(a, box)->isSelected());
    EXPECT_FALSE(Object(b, box)->isSelected());
    EXPECT_FALSE(copy->currentItemObject);
    // Let go, it stays in the air where it was put (gravity waits for a throw).
    const engine::Vector3 at = Object(a, box)->transform().position();
    Steps(30);
    EXPECT_NEAR((Object(a, box)->transform().position() - at).magnitude(), 0, 0.01f);
}

TEST_F(SandboxRoom, AnotherMemberPicksUpTakesOverAndDeletes) {
    gametest::Member& a = Join();
    gametest::Member& b = Join();
    ASSERT_TRUE(AllSeeEachOther());
    Steps(5);
    const int box = CreateHeld(a);
    LetGo(a);
    // Put it right in front of b's character.
    a.In([&] {
        engine::Transform* bb = a.copyOf(b.viewOf(b.ours()))->bodyContainer.get();
        Object(a, box)->transform().SetPosition(bb->position() + bb->forward() * 2.0f - engine::Vector3{0, 0.5f, 0});
        return 0;
    });
    Steps(30);
    b.In([&] { Hands(b)->SelectItemInFront(); return 0; });
    Steps(20);
    EXPECT_TRUE(Object(a, box)->isSelected());
    EXPECT_TRUE(Object(b, box)->isSelected());
    EXPECT_TRUE(Object(b, box)->networkView->isMine()) << "the picker took the view over";
    EXPECT_FALSE(Object(a, box)->networkView->isMine());
    // Held by b, nobody else can pick it up.
    a.In([&] {
        engine::Transform* ab = a.ours()->bodyContainer.get();
        Object(a, box)->transform().SetPosition(ab->position() + ab->forward() * 2.0f);
        Hands(a)->SelectItemInFront();
        return 0;
    });
    EXPECT_FALSE(Hands(a)->currentItemObject);

    b.In([&] { Hands(b)->RemoveSelectedItem(); return 0; });
    EXPECT_FALSE(Hands(b)->currentItemObject) << "gone at once for the holder";
    Steps(20);
    EXPECT_FALSE(Object(a, box));
    EXPECT_FALSE(Object(b, box));
}

TEST_F(SandboxRoom, TheObjectLimitRemovesAFreeObjectNeverAHeldOne) {
    gametest::Member& a = Join();
    gametest::Member& b = Join();
    ASSERT_TRUE(AllSeeEachOther());
    Steps(5);
    a.In([] { game::ArenaScript::instance()->maxInvObjectsCount = 2; return 0; });
    const int held = CreateHeld(b);  // b keeps holding this one
    Steps(10);
    const int free = CreateHeld(a);
    LetGo(a);
    Steps(10);
    ASSERT_EQ(Count(a), 2);
    const int third = CreateHeld(a);
    Steps(20);
    EXPECT_EQ(Count(a), 2);
    EXPECT_EQ(Count(b), 2);
    EXPECT_TRUE(Object(a, held));
    EXPECT_TRUE(Object(a, third));
    EXPECT_FALSE(Object(a, free));
}

// Zombie figures go by their own limit of five, survival zombies counted: the sixth is refused
// with a message and nothing is made, and a gone one makes room again. Other objects are not held
// back by it.
TEST_F(SandboxRoom, TheSixthZombieFigureIsRefused) {
    gametest::Member& a = Join();
    Steps(5);
    std::vector<std::string> said;
    a.In([&] {
        game::GetSandboxEvents(a.ctx).MessageLogged.Subscribe([&](const std::string& m) { said.push_back(m); });
        return 0;
    });
    auto zombies = [&] { return a.In([&] { return static_cast<int>(a.ctx.FindObjectsOfType<game::zombies::InvZombie>().size()); }); };
    auto create = [&](const char* name) { return a.In([&] { return Hands(a)->CreateItem(name); }); };
    std::vector<InventoryObject*> made;
    for (int i = 0; i < 4; ++i) {
        made.push_back(create(game::zombies::kZombieFigure));
        ASSERT_TRUE(made.back()) << "figure " << i + 1;
        EXPECT_FALSE(made.back()->isSelected()) << "a figure is let go at once";
    }
    // A survival zombie counts as well: it is the fifth.
    a.In([&] { return a.net->Instantiate(game::zombies::kZombieWalker, {6, 0, 6}, engine::Quaternion::identity()); });
    ASSERT_EQ(zombies(), 5);
    EXPECT_FALSE(create(game::zombies::kZombieFigure));
    EXPECT_EQ(zombies(), 5);
    EXPECT_EQ(said, (std::vector<std::string>{game::kTooManyZombies}));
    EXPECT_TRUE(create("WoodenBox")) << "other objects are not held back";
    LetGo(a);
    a.In([&] { a.net->Destroy(&made.front()->gameObject()); return 0; });
    Steps(2);
    EXPECT_TRUE(create(game::zombies::kZombieFigure)) << "one gone makes room";
    EXPECT_EQ(zombies(), 5);
}

TEST_F(SandboxRoom, AHeldObjectFollowsThePlayerAndFliesOnThrow) {
    gametest::Member& a = Join();
    Steps(5);
    const int box = CreateHeld(a);
    InventoryObject* o = Object(a, box);
    const engine::Vector3 before = o->transform().position();
    a.In([&] { a.ours()->transform().SetPosition(a.ours()->transform().position() + engine::Vector3{3, 0, 0}); return 0; });
    Steps(2);
    EXPECT_NEAR(o->transform().position().x - before.x, 3.0f, 0.01f);
    // Nearer: 1.5 units a second along the line from the body.
    const float far = (o->transform().position() - a.ours()->bodyContainer->position()).magnitude();
    for (int i = 0; i < 50; ++i) {
        a.In([&] { Hands(a)->UpdateDistance(-1); return 0; });
        Step();
    }
    const float near = (o->transform().position() - a.ours()->bodyContainer->position()).magnitude();
    EXPECT_NEAR(far - near, 1.5f, 0.05f);

    a.In([&] { Hands(a)->ThrowItem(0.05f); return 0; });  // below the least strength
    EXPECT_FALSE(o->isSelected());
    ASSERT_TRUE(o->rb);
    EXPECT_FALSE(o->rb->isKinematic());
    EXPECT_TRUE(o->rb->useGravity());
    EXPECT_NEAR(o->rb->velocity().magnitude(), 0.12f * 80, 0.01f);
    const engine::Vector3 thrownAt = o->transform().position();
    Steps(10);
    EXPECT_GT((o->transform().position() - thrownAt).magnitude(), 1.0f);
}

TEST_F(SandboxRoom, AHeldObjectOutlivesItsHoldersCharacter) {
    gametest::Member& a = Join();
    Steps(5);
    const int box = CreateHeld(a);
    a.In([&] { a.ctx.Destroy(&a.ours()->gameObject()); return 0; });
    Steps(3);
    EXPECT_TRUE(Object(a, box)) << "carried, never the character's child";
}

TEST_F(SandboxRoom, PeersCannotRemoveOrHoldWhatIsNotAFreeSandboxObject) {
    gametest::Member& a = Join();
    gametest::Member& b = Join();
    ASSERT_TRUE(AllSeeEachOther());
    Steps(5);
    const int bChar = b.viewOf(b.ours());
    const int held = CreateHeld(b);
    Steps(10);
    a.In([&] {
        engine::NetworkView* own = a.ours()->GetComponent<engine::NetworkView>();
        // b's own character, and an object b holds.
        own->RPC(game::kRemoveObject, net::RpcTarget::All, bChar);
        own->RPC(game::kRemoveObject, net::RpcTarget::All, held);
        // A character's view as the item, and another character as the selector.
        own->RPC(game::kItemSelectedRPC, net::RpcTarget::All, bChar, a.viewOf(a.ours()), engine::Vector3{});
        own->RPC(game::kItemSelectedRPC, net::RpcTarget::All, held, bChar, engine::Vector3{});
        own->RPC(game::kDecelectItemRPC, net::RpcTarget::All, bChar);
        return 0;
    });
    Steps(20);
    EXPECT_TRUE(b.ours());
    EXPECT_TRUE(Object(b, held));
    EXPECT_TRUE(Object(b, held)->isSelected());
    EXPECT_EQ(Hands(b)->currentItemObject.get(), Object(b, held));
    EXPECT_TRUE(a.copyOf(bChar)->GetComponent<PlayerInventaryManager>()->currentItemObject);
}

TEST_F(SandboxRoom, ASavedMapIsRebuiltInPlaceWithOnlyItsSandboxObjects) {
    gametest::Member& a = Add();
    using game::SavedGameItem;
    const std::vector<SavedGameItem> saved = {
        {0, 0, "WoodenBox", {1, 2.5f, 3}, {0, 90, 0}},
        {0, 0, "PlayerPrefab", {0, 1, 0}, {}},
        {0, 0, "Ramp", {-4, 0.5f, 6}, {10, 45, 350}},
        {0, 0, "", {}, {}},
    };
    a.In([&] {
        game::GameController::gameConfigData().savedGame.items = saved;
        game::MultiplayerController::SetGameType(game::GameMode::Sandbox);
        a.mc->selectedMapID = game::MapID::Empty;
        a.mc->CreateRoom("saved", 10, true);
        return 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return a.ours() != nullptr; }));
    Steps(120);  // past the rebuild's wait, and long enough to fall if it would
    std::vector<InventoryObject*> made = a.In([&] { return a.ctx.FindObjectsOfType<InventoryObject>(); });
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(a.In([&] { return a.ctx.FindObjectsOfType<game::CharacterMotor>().size(); }), 1u);
    for (size_t i = 0; i < 2; ++i) {
        const SavedGameItem& want = saved[i == 0 ? 0 : 2];
        EXPECT_EQ(made[i]->templateName(), want.templateName);
        EXPECT_LT((made[i]->transform().position() - want.position).magnitude(), 0.01f) << want.templateName;
        const engine::Quaternion q = engine::Quaternion::Euler(want.rotation);
        EXPECT_GT(std::abs(engine::Quaternion::Dot(made[i]->transform().rotation(), q)), 0.9999f) << want.templateName;
    }
}

// A saved map rebuilt over the player: the objects come in held still, so whoever stands where a
// ramp or a car was saved is lifted out (or moved to a free respawn point), and the objects stay
// exactly where they were saved.
TEST_F(SandboxRoom, ARebuildOverThePlayerMovesThePlayerNotTheObjects) {
    gametest::Member& a = Add();
    using game::SavedGameItem;
    const engine::Vector3 spot{8.66f, 0, -5};  // a respawn point of the map
    const std::vector<SavedGameItem> saved = {
        {0, 0, "Ramp", spot + engine::Vector3{0, 0.04f, 0.5f}, {358.6f, 0, 0}},
        {1, 1, "Hatchback", spot + engine::Vector3{0, 0.62f, 4.4f}, {0, 0, 0}},
    };
    a.In([&] {
        game::GameController::gameConfigData().savedGame.items = saved;
        game::MultiplayerController::SetGameType(game::GameMode::Sandbox);
        a.mc->selectedMapID = game::MapID::Empty;
        a.mc->CreateRoom("saved", 10, true);
        return 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return a.ours() != nullptr; }));
    Steps(5);
    ASSERT_EQ(Count(a), 0) << "not rebuilt yet";
    a.In([&] { a.ours()->transform().SetPosition(spot); return 0; });
    Steps(60);  // past the rebuild's wait
    std::vector<InventoryObject*> made = a.In([&] { return a.ctx.FindObjectsOfType<InventoryObject>(); });
    ASSERT_EQ(made.size(), 2u);
    const engine::Vector3 ramp = made[0]->transform().position();
    Steps(100);
    EXPECT_LT((made[0]->transform().position() - saved[0].position).magnitude(), 0.01f) << "the ramp stays";
    EXPECT_LT((made[0]->transform().position() - ramp).magnitude(), 0.005f);
    engine::Vector3 off = a.ours()->transform().position() - spot;
    const float up = off.y;
    off.y = 0;
    EXPECT_TRUE(off.magnitude() > 3.0f || up > 0.9f) << "the player is out of the ramp: " << off.magnitude() << " " << up;
}

TEST_F(SandboxRoom, TheSavedMapsScreenListsDeletesRefusesBrokenMapsAndPlays) {
    gametest::Member& a = Add();
    const std::string title = "Дом \"мечты\" game_03:12:45";
    const std::vector<game::SavedGameItem> saved = {{0, 0, "WoodenBox", {1, 2.5f, 3}, {0, 90, 0}}};
    game::ScreenManager* sm = a.In([&] {
        game::GameSavingManager::StoreText(title, game::GameSavingManager::BuildText("Empty", title, saved));
        game::GameSavingManager::StoreText("broken", "{ \"scene_name\": \"Empty\"}");
        game::prefs::SetString("broken", "{{{");
        game::GameSavingManager::StoreText("elsewhere", "{ \"scene_name\": \"Atlantis\",\"objects\": []}");
        return game::BuildMainMenu(a.ctx);
    });
    Steps(2);
    game::LoadSavedGameScreen* screen = static_cast<game::LoadSavedGameScreen*>(sm->loadSavedGameScreen.get());
    ASSERT_TRUE(screen);
    a.In([&] { sm->ShowScreen(screen); return 0; });
    Steps(2);
    ASSERT_EQ(screen->rows.size(), 3u);
    EXPECT_EQ(screen->rows[0].label->text, title);

    // A broken text or an unknown map starts nothing and leaves no pending rebuild.
    for (const char* bad : {"broken", "elsewhere"}) {
        EXPECT_FALSE(a.In([&] { return screen->Play(bad); })) << bad;
        EXPECT_FALSE(sm->loadingIndicator->activeSelf()) << bad;
        EXPECT_FALSE(a.In([] { return game::GameController::gameConfigData().savedGame.items.has_value(); })) << bad;
    }
    a.In([&] { screen->Delete("broken"); return 0; });
    EXPECT_EQ(screen->rows.size(), 2u);
    // A room that could not be made hides the indicator and forgets the map.
    a.In([&] {
        sm->ShowLoading(true);
        game::GameController::gameConfigData().savedGame.items = saved;
        a.mc->NetworkCreateRoomFailed.Raise();
        return 0;
    });
    EXPECT_FALSE(sm->loadingIndicator->activeSelf());
    EXPECT_FALSE(a.In([] { return game::GameController::gameConfigData().savedGame.items.has_value(); }));

    ASSERT_TRUE(a.In([&] { return screen->Play(title); }));
    ASSERT_TRUE(PumpUntil([&] { return a.ours() != nullptr; }));
    Steps(100);
    std::vector<InventoryObject*> made = a.In([&] { return a.ctx.FindObjectsOfType<InventoryObject>(); });
    ASSERT_EQ(made.size(), 1u);
    EXPECT_LT((made[0]->transform().position() - saved[0].position).magnitude(), 0.01f);
}

TEST_F(SandboxRoom, TheInventoryTabsTilesLocksAndTaps) {
    gametest::Member& a = Join();
    game::InventaryWidget* inv = a.In([&] {
        auto* w = a.ctx.CreateGameObject("GameWindow")->AddComponent<game::GameWindow>();
        w->BuildControls();
        w->BuildSandboxControls();
        return w->inventaryWidget.get();
    });
    ASSERT_TRUE(inv);
    Steps(2);
    EXPECT_EQ(inv->tabs.size(), 7u);
    EXPECT_FALSE(inv->opened());
    inv->Show();
    EXPECT_TRUE(inv->opened());
    EXPECT_EQ(inv->items.size(), 12u) << "the props first";
    // Two tab switches leave exactly the last tab's tiles.
    a.In([&] {
        inv->tabs[2]->button->onClick.Raise();
        inv->tabs[4]->button->onClick.Raise();
        return 0;
    });
    Steps(1);
    EXPECT_EQ(inv->shownCategory, game::InventoryCategoryType::Memes);
    EXPECT_EQ(inv->items.size(), 7u);
    EXPECT_EQ(inv->itemsContainer->childCount(), 7);

    const game::DataModel* dm = a.In([] { return game::DataModel::instance(); });
    const auto& cars = dm->GetInvCategory(game::InventoryCategoryType::Vehicles)->items;
    a.In([&] { inv->CreateItems(*dm->GetInvCategory(game::InventoryCategoryType::Vehicles)); return 0; });
    size_t locked = 0;
    while (locked < cars.size() && a.In([&] { return cars[locked].shopItem.IsBought(); })) ++locked;
    ASSERT_LT(locked, cars.size()) << "a car still to buy";
    EXPECT_TRUE(inv->items[locked]->locked());
    a.In([&] { inv->OnItemClick(cars[locked]); return 0; });
    EXPECT_EQ(Count(a), 0) << "a locked good creates nothing";
    EXPECT_FALSE(inv->lockShown());

    // A prop: created, the window stays open and is locked for 0.9 s.
    a.In([&] { inv->OnItemClick(dm->GetInvCategory(game::InventoryCategoryType::Props)->items[0]); return 0; });
    EXPECT_EQ(Count(a), 1);
    EXPECT_TRUE(inv->opened());
    EXPECT_TRUE(inv->lockShown());
    Steps(40);
    EXPECT_TRUE(inv->lockShown());
    Steps(10);
    EXPECT_FALSE(inv->lockShown());
    LetGo(a);
    // A pet (bought): the window closes, and stays locked for 3 s.
    game::InventoryItemInfo dog = dm->GetInvCategory(game::InventoryCategoryType::Pets)->items[1];
    a.In([&] { dog.shopItem.SetIsBought(true); inv->OnItemClick(dog); return 0; });
    EXPECT_EQ(Count(a), 2);
    EXPECT_FALSE(inv->opened());
    Steps(140);
    EXPECT_TRUE(inv->lockShown());
    Steps(15);
    EXPECT_FALSE(inv->lockShown());
}

// Every object of every inventory category has its own picture, drawn from its template: the
// object fills a fair part of it, it is shaded (not a flat blot), no two objects look the same,
// drawing one wakes nothing of the template (no zombie counted, nothing left in the scene), it
// is drawn once, and the tiles show it over the name.
TEST_F(SandboxRoom, EveryInventoryObjectHasItsOwnPicture) {
    gametest::Member& a = Join();
    Steps(10);
    const game::DataModel* dm = a.In([] { return game::DataModel::instance(); });
    ASSERT_TRUE(dm);
    const int spawnedBefore = a.In([&] { return game::zombies::GetZombieRoster(a.ctx).spawned; });
    const size_t objectsBefore = a.ctx.objectCount();
    std::map<std::vector<uint8_t>, std::string> seen;
    int items = 0;
    for (const game::InventoryCategory& cat : dm->InventoryCategories)
        for (const game::InventoryItemInfo& info : cat.items) {
            SCOPED_TRACE(info.objectName);
            if (!a.ctx.HasTemplate(info.objectName)) {
                // Aircraft have no templates yet; everything else must.
                EXPECT_EQ(cat.categoryType, game::InventoryCategoryType::OtherVehicles);
                continue;
            }
            ++items;
            const engine::Image pic = a.In([&] { return game::DrawItemIcon(a.ctx, info.objectName); });
            ASSERT_EQ(pic.width, game::kItemIconSize);
            ASSERT_EQ(pic.height, game::kItemIconSize);
            int covered = 0;
            std::set<uint32_t> tones;
            for (int y = 0; y < pic.height; ++y)
                for (int x = 0; x < pic.width; ++x) {
                    const engine::Color32 c = pic.At(x, y);
                    if (c.a < 250) continue;
                    ++covered;
                    tones.insert((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
                }
            const double share = static_cast<double>(covered) / (pic.width * pic.height);
            EXPECT_GT(share, 0.08) << "too small to read";
            EXPECT_LT(share, 0.97) << "no room around it";
            EXPECT_GE(tones.size(), 4u) << "a flat blot";
            auto [it, fresh] = seen.emplace(pic.pixels, info.objectName);
            EXPECT_TRUE(fresh) << "looks exactly like " << it->second;
        }
    EXPECT_GT(items, 40);
    Steps(1);
    EXPECT_EQ(a.In([&] { return game::zombies::GetZombieRoster(a.ctx).spawned; }), spawnedBefore);
    EXPECT_EQ(a.ctx.objectCount(), objectsBefore) << "the drawing copies are gone";
    EXPECT_EQ(a.In([&] { return game::DrawItemIcon(a.ctx, "NoSuchThing").empty(); }), true);

    // One texture per object, kept; the inventory's tiles show it.
    auto first = a.In([&] { return game::ItemIcon(a.ctx, "WoodenBox"); });
    ASSERT_TRUE(first);
    EXPECT_EQ(a.In([&] { return game::ItemIcon(a.ctx, "WoodenBox"); }), first);
    game::InventaryWidget* inv = a.In([&] {
        auto* w = a.ctx.CreateGameObject("GameWindow")->AddComponent<game::GameWindow>();
        w->BuildControls();
        w->BuildSandboxControls();
        return w->inventaryWidget.get();
    });
    Steps(2);
    for (size_t tab = 0; tab < inv->tabs.size(); ++tab) {
        a.In([&] { inv->tabs[tab]->button->onClick.Raise(); return 0; });
        Steps(1);
        for (const auto& tile : inv->items) {
            ASSERT_TRUE(tile && tile->icon && tile->title) << tab;
            if (!a.ctx.HasTemplate(tile->title->text)) continue;
            EXPECT_TRUE(tile->icon->texture) << tab << " " << tile->title->text;
            EXPECT_TRUE(tile->icon->gameObject().activeSelf());
            EXPECT_FALSE(tile->title->text.empty()) << "the name stays under it";
        }
    }
    EXPECT_EQ(a.In([&] { return game::ItemIcon(a.ctx, "WoodenBox"); }), first) << "drawn once";
}

TEST(FunPhysicsCounter, MoreThan500BodiesLoseEveryOtherFreeSandboxObject) {
    const struct { int objects; int removed; } cases[] = {{501, 251}, {500, 0}};
    for (const auto& c : cases) {
        game_test::GameContext g;
        game::GetMatchState(g.ctx()).gameType = game::GameMode::FunPhysics;
        for (int i = 0; i < c.objects; ++i) {
            engine::GameObject* go = g.ctx().CreateGameObject("Box");
            go->AddComponent<engine::Rigidbody>();
            go->AddComponent<InventoryObject>();
        }
        auto* fun = g.ctx().CreateGameObject("FunPhysicsWidget")->AddComponent<game::FunPhysicsWidget>();
        g.ctx().RunFrames(60);  // the first check comes after 1 s
        EXPECT_EQ(fun->lastCount, c.objects);
        g.ctx().RunFrames(2);
        EXPECT_EQ(static_cast<int>(g.ctx().FindObjectsOfType<InventoryObject>().size()), c.objects - c.removed) << c.objects;
    }
    // The clean-up button: the first, third and fifth sandbox object go; a held one, a body that
    // is no sandbox object stay.
    game_test::GameContext g;
    engine::GameObject* character = g.ctx().CreateGameObject("Character");
    character->AddComponent<engine::Rigidbody>();
    std::vector<engine::GameObject*> boxes;
    for (int i = 0; i < 6; ++i) {
        boxes.push_back(g.ctx().CreateGameObject("Box" + std::to_string(i)));
        boxes.back()->AddComponent<engine::Rigidbody>();
        boxes.back()->AddComponent<InventoryObject>();
    }
    g.ctx().Step();
    boxes[1]->GetComponent<InventoryObject>()->Select(0);  // held
    auto* fun = g.ctx().CreateGameObject("FunPhysicsWidget")->AddComponent<game::FunPhysicsWidget>();
    fun->OnCleanAllBtn();
    g.ctx().Step();
    EXPECT_TRUE(g.ctx().Find("Character"));
    for (int i : {0, 3, 5}) EXPECT_FALSE(g.ctx().Find("Box" + std::to_string(i))) << i;
    for (int i : {1, 2, 4}) EXPECT_TRUE(g.ctx().Find("Box" + std::to_string(i))) << i;
}

}  // namespace
