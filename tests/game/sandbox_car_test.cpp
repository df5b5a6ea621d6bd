// Cars and motorbikes out of the inventory across two room members: the vehicle limit and its
// message, which vehicles a removal may take, holding one for editing, and driving one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameTestUtil.h"
#include "RoomFixture.h"
#include "engine/physics/Rigidbody.h"
#include "game/arena/ArenaScript.h"
#include "game/catalog/CatalogLoader.h"
#include "game/character/CharacterSeat.h"
#include "game/localization/Localization.h"
#include "game/sandbox/InventoryCarObject.h"
#include "game/sandbox/PlayerInventaryManager.h"
#include "game/ui/SandboxWindow.h"
#include "game/vehicles/CarController.h"
#include "game/weapons/WeaponsPoolManager.h"

namespace {

using game::CarController;
using game::InventoryCarObject;
using game::InventoryObject;
using game::PlayerInventaryManager;
using gametest::Member;

class SandboxCarRoom : public gametest::RoomTest {
protected:
    SandboxCarRoom() { catalog = game::LoadCatalogDir(gametest::kRoomData + "/catalog").content; }

    void TwoMembers() {
        a = &Join();
        b = &Join();
        ASSERT_TRUE(AllSeeEachOther());
        for (auto& m : members)
            m->In([&] { return m->ctx.CreateGameObject("WeaponsPool")->AddComponent<game::WeaponsPoolManager>(); });
        av = a->viewOf(a->ours());
        bv = b->viewOf(b->ours());
        Steps(10);
    }
    static PlayerInventaryManager* Hands(Member& m) { return m.ours()->GetComponent<PlayerInventaryManager>(); }
    static CarController* Car(Member& m, int id) {
        auto* v = m.net->FindView(id);
        return v ? v->GetComponent<CarController>() : nullptr;
    }
    static InventoryCarObject* Item(Member& m, int id) {
        auto* v = m.net->FindView(id);
        return v ? v->GetComponent<InventoryCarObject>() : nullptr;
    }
    static int Vehicles(Member& m) {
        return m.In([&] { return static_cast<int>(m.ctx.FindObjectsOfType<game::Vehicle>().size()); });
    }
    // Creates the item in front of the member's character; its view id, or 0 when refused.
    int Create(Member& m, const char* name, bool letGo = true) {
        InventoryObject* o = m.In([&] { return Hands(m)->CreateItem(name); });
        const int id = o ? o->viewID() : 0;
        Steps(10);
        if (id && letGo) m.In([&] { Hands(m)->DeselectCurrentItem(); return 0; });
        Steps(10);
        return id;
    }
    bool Enter(Member& m, int id) {
        return m.In([&] {
            game::CharacterSeat* seat = m.ours()->Seat();
            seat->SetTriggeredCar(Car(m, id));
            return seat->OnEnterCar();
        });
    }
    bool Leave(Member& m) { return m.In([&] { return m.ours()->Seat()->OnLeaveCar(); }); }
    void Remove(Member& from, int id) { from.In([&] { Hands(from)->RemoveObject(id); return 0; }); }
    // Asks every member to remove `id` through `from`'s character, as the limit does.
    void RemoveForAll(Member& from, int id) {
        from.In([&] {
            from.ours()->GetComponent<engine::NetworkView>()->RPC(game::kRemoveObject, net::RpcTarget::All, id);
            return 0;
        });
        Steps(20);
    }

    Member* a = nullptr;
    Member* b = nullptr;
    int av = 0, bv = 0;
};

TEST_F(SandboxCarRoom, TheVehicleLimitMakesRoomFromAFreeVehicleOrRefusesWithItsMessage) {
    TwoMembers();
    std::vector<std::string> said;
    a->In([&] {
        game::ArenaScript::instance()->maxVehiclesCount = 2;
        game::ArenaScript::instance()->maxInvObjectsCount = 2;
        return game::GetSandboxEvents(a->ctx).MessageLogged.Subscribe([&](const std::string& m) { said.push_back(m); });
    });
    const int parked = Create(*a, "Hatchback");
    const int held = Create(*b, "Motorbike", false);  // b keeps it in hand
    ASSERT_TRUE(parked && held);
    EXPECT_TRUE(Item(*a, held)->isSelected()) << "held on the other member too";
    EXPECT_EQ(Vehicles(*a), 2);

    // At the limit the free one makes room; the held one is never taken.
    const int third = Create(*a, "PoliceCar");
    ASSERT_NE(third, 0);
    EXPECT_FALSE(Car(*a, parked));
    EXPECT_FALSE(Car(*b, parked));
    EXPECT_TRUE(Car(*a, held));
    EXPECT_EQ(Vehicles(*b), 2);

    // Everything else counts against the object limit but never removes a vehicle.
    EXPECT_NE(Create(*a, "WoodenBox"), 0);
    EXPECT_EQ(Vehicles(*a), 2);

    // Driven or held, none is free: nothing is created and the player is told why.
    ASSERT_TRUE(Enter(*a, third));
    Steps(20);
    EXPECT_EQ(Create(*a, "StockCar"), 0);
    EXPECT_EQ(Vehicles(*a), 2);
    ASSERT_EQ(said, std::vector<std::string>{game::kTooManyVehiclesKey});
}

TEST_F(SandboxCarRoom, TheMessageLineShowsTheLocalizedTextThenHides) {
    Member& m = Add();
    game::SandboxMessageLog* log = m.In([&] {
        game::SetLocalizationDataRoot(m.ctx, gametest::kRoomData);
        m.ctx.CreateGameObject("Localization")->AddComponent<game::LocalizatioManager>();
        game::LocalizatioManager::SetLanguageKey(game::LanguageKey::English);
        return m.ctx.CreateGameObject("Log")->AddComponent<game::SandboxMessageLog>();
    });
    m.In([&] { game::GetSandboxEvents(m.ctx).MessageLogged.Raise(game::kTooManyVehiclesKey); return 0; });
    EXPECT_EQ(log->shownText(), "Too many vehicles in the scene, remove some to create new");
    EXPECT_TRUE(log->visible());
    m.In([&] { game::GetSandboxEvents(m.ctx).MessageLogged.Raise("too many zombies"); return 0; });
    EXPECT_EQ(log->shownText(), "too many zombies") << "a text that is no key shows as it is";
    Steps(static_cast<int>(game::SandboxMessageLog::kShowSeconds * 50) + 30);
    EXPECT_FALSE(log->visible());
}

TEST_F(SandboxCarRoom, ARemovalNeverTakesADrivenCarAndPutsOutWhoRidesAlong) {
    TwoMembers();
    const int id = Create(*a, "Hatchback");
    ASSERT_NE(id, 0);
    ASSERT_TRUE(Enter(*b, id));  // b drives: its member takes the car over
    Steps(20);
    ASSERT_TRUE(b->In([&] { return Car(*b, id)->IsMine(); }));
    ASSERT_TRUE(Enter(*a, id));  // a rides along
    Steps(20);
    ASSERT_TRUE(a->copyOf(av)->isInCar);

    RemoveForAll(*a, id);
    EXPECT_TRUE(Car(*a, id) && Car(*b, id)) << "a driven car stays";
    for (Member* m : {a, b}) EXPECT_TRUE(Item(*m, id)->isSelected());

    // The driver gets out: free now, even with a passenger inside, and removed.
    ASSERT_TRUE(Leave(*b));
    Steps(20);
    RemoveForAll(*a, id);
    for (Member* m : {a, b}) {
        EXPECT_FALSE(Car(*m, id));
        ASSERT_TRUE(m->copyOf(av)) << "the passenger does not go with it";
        EXPECT_FALSE(m->copyOf(av)->isInCar);
        EXPECT_TRUE(m->copyOf(av)->transform().parent() == nullptr);
    }
    // Nor a character or a held car: only free sandbox objects.
    const int held = Create(*b, "Hatchback", false);
    RemoveForAll(*a, held);
    RemoveForAll(*a, bv);
    EXPECT_TRUE(Car(*a, held));
    EXPECT_TRUE(a->copyOf(bv));
}

TEST_F(SandboxCarRoom, AHeldCarIsKinematicAndLetGoItDrives) {
    TwoMembers();
    const int id = Create(*a, "Hatchback", false);
    ASSERT_NE(id, 0);
    CarController* car = Car(*a, id);
    EXPECT_TRUE(car->heldForEditing);
    EXPECT_TRUE(car->GetComponent<engine::Rigidbody>()->isKinematic());
    EXPECT_FALSE(Enter(*b, id)) << "nobody gets into a car being carried";

    a->In([&] { Hands(*a)->DeselectCurrentItem(); return 0; });
    Steps(90);  // it drops onto its wheels
    EXPECT_FALSE(car->heldForEditing);
    EXPECT_FALSE(car->GetComponent<engine::Rigidbody>()->isKinematic());
    ASSERT_TRUE(Enter(*a, id));
    Steps(10);
    const engine::Vector3 from = car->transform().position();
    for (int i = 0; i < 120; ++i) {
        a->In([&] { car->SetInputs(1, 0, 0, 0); return 0; });
        Step();
    }
    EXPECT_GT((car->transform().position() - from).magnitude(), 2.0f) << "a sandbox car drives like any car";
    EXPECT_GT((Car(*b, id)->transform().position() - from).magnitude(), 1.0f) << "and the other member sees it go";
}

}  // namespace
