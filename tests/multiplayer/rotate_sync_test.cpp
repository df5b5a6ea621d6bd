// RotateObjectSync: every member turns its own copy; nothing travels.
#include <string>

#include "tests/multiplayer/Members.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

// Three room members check that an object created by one of them turns at its template's speed on
// each. Every case waits until the other two hold the component under the same view id, then
// compares each copy's rotation across fifty steps. The view must observe nothing, so the turns
// come from each member's own copy.
class RotateSyncTest : public mptest::RoomTest {};

TEST_F(RotateSyncTest, EveryMemberSpinsItsCopyAboutTheVerticalAtTheGivenSpeed) {
    mptest::Member& a = Join();
    mptest::Member& b = Join();
    mptest::Member& c = Join();
    struct Case { std::string templ; float speed; };
    const Case cases[] = {{"Spinner", 30}, {"Spinner-45", -45}, {"Spinner90", 90}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.templ);
        engine::GameObject* made = a.Create(k.templ, {3, 1, -2}, Quaternion::Euler(20, 0, 0));
        ASSERT_NE(made, nullptr);
        const int id = mptest::ViewOf(made);
        ASSERT_TRUE(PumpUntil([&] { return b.On<game::RotateObjectSync>(id) && c.On<game::RotateObjectSync>(id); }));
        for (mptest::Member* m : {&a, &b, &c}) {
            auto* spin = m->On<game::RotateObjectSync>(id);
            EXPECT_FLOAT_EQ(spin->speed, k.speed);
            EXPECT_TRUE(spin->GetComponent<engine::NetworkView>()->observed.empty()) << "it streams nothing";
        }
        std::vector<Quaternion> before;
        // Taken per member, since the copies may have started at different moments and need not
        // share an angle.
        for (mptest::Member* m : {&a, &b, &c}) before.push_back(m->On<game::RotateObjectSync>(id)->transform().rotation());
        Steps(50);  // one second
        // One second turns by the speed in degrees; multiplied on the left, it acts about the
        // world's axis.
        const Quaternion turn = Quaternion::AngleAxis(k.speed, Vector3::up());
        int i = 0;
        for (mptest::Member* m : {&a, &b, &c}) {
            SCOPED_TRACE(i);
            const engine::Transform& t = m->On<game::RotateObjectSync>(id)->transform();
            EXPECT_NEAR(Quaternion::Angle(t.rotation(), turn * before[i]), 0.0f, 0.01f)
                << "about the world's up axis, the tilt kept";
            EXPECT_EQ(t.position(), Vector3(3, 1, -2)) << "about its own position";
            ++i;
        }
    }
}

}  // namespace
