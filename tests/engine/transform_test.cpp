// Transform hierarchy: world and local poses, re-parenting, sibling order.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

class TransformTest : public ::testing::Test {
protected:
    Context ctx;
    // The returned reference points into an object that ctx holds, so it stays usable until that
    // object is destroyed or the test ends.
    Transform& Make(const char* name, Transform* parent = nullptr) { return ctx.CreateGameObject(name, parent)->transform(); }
    // Compares each axis within 1e-4, because rotations built from angles leave small rounding
    // residue that exact equality would reject.
    static void ExpectNear(Vector3 a, Vector3 b) {
        EXPECT_NEAR(a.x, b.x, 1e-4f); EXPECT_NEAR(a.y, b.y, 1e-4f); EXPECT_NEAR(a.z, b.z, 1e-4f);
    }
};

TEST_F(TransformTest, WorldPoseComposesParentRotationScaleAndPosition) {
    Transform& parent = Make("parent");
    parent.SetPosition({10, 0, 0});
    parent.SetRotation(Quaternion::Euler(0, 90, 0));
    parent.SetLocalScale({2, 2, 2});
    Transform& child = Make("child", &parent);
    child.SetLocalPosition({0, 0, 1});  // one unit forward of the parent, scaled by 2

    // Local (0,0,1) is scaled to (0,0,2), turned by the 90 degree yaw to (2,0,0), then moved by
    // the parent's (10,0,0).
    ExpectNear(child.position(), {12, 0, 0});  // parent's forward is world right
    ExpectNear(child.forward(), {1, 0, 0});
    ExpectNear(child.lossyScale(), {2, 2, 2});
    ExpectNear(parent.TransformPoint({0, 0, 1}), {12, 0, 0});
    ExpectNear(parent.InverseTransformPoint({12, 0, 0}), {0, 0, 1});
    // A direction takes the rotation alone: with scale it would come out as (2,0,0), with position
    // as (11,0,0) or more.
    ExpectNear(parent.TransformDirection({0, 0, 1}), {1, 0, 0});
    ExpectNear(parent.localToWorldMatrix().MultiplyPoint3x4({0, 0, 1}), {12, 0, 0});

    parent.SetPosition({0, 5, 0});  // moving the parent moves the cached child
    ExpectNear(child.position(), {2, 5, 0});
    child.SetPosition({0, 5, 4});   // a world set writes the matching local value
    // The offset from the parent is (0,0,4). Undoing the yaw gives (-4,0,0), and dividing by the
    // scale of 2 gives (-2,0,0).
    ExpectNear(child.localPosition(), {-2, 0, 0});
}

TEST_F(TransformTest, SetParentKeepsWorldOrLocalPose) {
    Transform& a = Make("a");
    a.SetPosition({5, 0, 0});
    a.SetRotation(Quaternion::Euler(0, 45, 0));
    Transform& b = Make("b");
    b.SetPosition({1, 2, 3});

    b.SetParent(&a, true);
    ExpectNear(b.position(), {1, 2, 3});
    // Measured as an angle, since q and -q are the same rotation. The local rotation must absorb
    // the parent's 45 degrees for b to stay unrotated.
    EXPECT_LT(Quaternion::Angle(b.rotation(), Quaternion::identity()), 0.01f);

    b.SetParent(nullptr, true);
    b.SetLocalPosition({0, 0, 1});
    b.SetParent(&a, false);  // keep local: the pose moves with the new parent
    ExpectNear(b.localPosition(), {0, 0, 1});
    ExpectNear(b.position(), a.TransformPoint({0, 0, 1}));
}

TEST_F(TransformTest, ParentingIntoOwnDescendantIsRefused) {
    Transform& a = Make("a");
    Transform& b = Make("b", &a);
    ctx.log().StartCapture();
    a.SetParent(&b);
    // Both links are checked, since a half-applied move would leave a cycle between a and b.
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
    EXPECT_TRUE(ctx.log().CapturedContains("SetParent refused"));
}

TEST_F(TransformTest, SiblingOrderAndPaths) {
    Transform& root = Make("root");
    Transform& x = Make("x", &root);
    Transform& y = Make("y", &root);
    Transform& z = Make("z", &root);
    Make("deep", &y);
    EXPECT_EQ(y.GetSiblingIndex(), 1);
    // The order goes from x, y, z to z, x, y. Moving x to the end then gives z, y, x.
    z.SetAsFirstSibling();
    EXPECT_EQ(root.GetChild(0), &z);
    EXPECT_EQ(root.GetChild(1), &x);
    x.SetSiblingIndex(99);  // clamped to the end
    EXPECT_EQ(root.GetChild(2), &x);
    EXPECT_EQ(root.GetChild(5), nullptr);
    EXPECT_NE(root.Find("y/deep"), nullptr);
    EXPECT_EQ(root.Find("y/none"), nullptr);
    EXPECT_EQ(&root.Find("y/deep")->root(), &root);
}

TEST_F(TransformTest, ReparentingUnderAnInactiveParentDeactivates) {
    Transform& off = Make("off");
    off.gameObject().SetActive(false);
    Transform& item = Make("item");
    item.SetParent(&off);
    EXPECT_FALSE(item.gameObject().activeInHierarchy());
    // The object's own flag is untouched by the parent, which is why item becomes active again
    // once it is detached.
    EXPECT_TRUE(item.gameObject().activeSelf());
    item.SetParent(nullptr);
    EXPECT_TRUE(item.gameObject().activeInHierarchy());
}

TEST_F(TransformTest, DestroyingAParentTakesTheChildrenAndLeavesSiblings) {
    Transform& root = Make("root");
    Transform& doomed = Make("doomed", &root);
    Make("grandchild", &doomed);
    Make("sibling", &root);
    ctx.Destroy(&doomed.gameObject());
    ctx.Step();
    EXPECT_EQ(root.childCount(), 1);
    EXPECT_EQ(root.GetChild(0)->name(), "sibling");
    // Four objects were made; doomed and its grandchild are gone, which leaves root and sibling.
    EXPECT_EQ(ctx.objectCount(), 2u);
}

TEST_F(TransformTest, RotateAroundAndLookAt) {
    Transform& t = Make("t");
    t.SetPosition({1, 0, 0});
    // A positive quarter turn about up carries +x to -z. LookAt then resets the facing to +z, so
    // the local Translate of 2 goes from z = -1 to z = 1.
    t.RotateAround(Vector3::zero(), Vector3::up(), 90);
    ExpectNear(t.position(), {0, 0, -1});
    t.LookAt(Vector3::zero());
    ExpectNear(t.forward(), {0, 0, 1});
    t.Translate({0, 0, 2});  // along its own forward
    ExpectNear(t.position(), {0, 0, 1});
}

}  // namespace
