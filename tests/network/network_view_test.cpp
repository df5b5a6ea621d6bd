// Network views on the object model: several game contexts and an in-process room server over
// the in-memory transport, all stepped by one clock.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkStream.h"
#include "engine/network/NetworkView.h"
#include "net/MemoryTransport.h"
#include "net/Server.h"

using namespace engine;

namespace {

// The names pair a call with its handlers: RegisterRpc binds them on the receiving component, and
// the tests pass the same constants to NetworkView::RPC.
constexpr RpcName kHit{"Hit"};
constexpr RpcName kUpdStateOnNew{"UpdStateOnNew"};
constexpr RpcName kPaint{"Paint"};

// A networked ball: takes calls, streams its position, reads its instantiation data in Awake.
class Ball : public Component, public RpcReceiver, public IStreamObserver {
public:
    Ball() {
        RegisterRpc(kHit, &Ball::Hit);
        RegisterRpc(kUpdStateOnNew, &Ball::UpdStateOnNewInt);
        RegisterRpc(kPaint, &Ball::Paint);
    }
    // The caller sends only the float and the int. The RpcInfo is added on delivery and names the
    // sender, so it is no part of the signature that has to match.
    void Hit(float amount, int fromWhom, const RpcInfo& info) {
        hits.push_back(amount);
        lastFrom = fromWhom;
        lastSender = info.sender;
    }
    void UpdStateOnNewInt(int state) { intStates.push_back(state); }
    void Paint(const std::string& colour, Vector3 at) { paints.push_back(colour + "@" + std::to_string(at.x)); }

    // The two branches are uneven on purpose: the writer sends a Vector3 and an int16, the reader
    // takes the Vector3 alone. StateStreamsFollowTheOwner uses the leftover to check that
    // BallState, observed after Ball, still reads its own byte.
    void OnSerializeNetworkView(NetworkStream& s, const StreamInfo&) override {
        if (s.isWriting()) {
            if (silent) return;  // nothing to say this tick
            s.SendNext(transform().position());
            s.SendNext(static_cast<int16_t>(extra));  // a value a reader may leave unread
        } else {
            received = s.ReceiveNext<Vector3>();
            ++reads;
        }
    }

    std::vector<float> hits;
    std::vector<int> intStates;
    std::vector<std::string> paints;
    // Both stay at -1 until the first Hit arrives.
    int lastFrom = -1, lastSender = -1;
    Vector3 received;
    // Counts the streams read, which gives the tick rate on a copy and must stay 0 on the owner's
    // object.
    int reads = 0;
    int extra = 0;
    bool silent = false;
    std::string awakeData;

protected:
    // Both builders add the view ahead of the Ball, so the lookup finds it however early Awake
    // runs. Without a view, without data, or with a first value that is not a string, awakeData
    // stays empty.
    void Awake() override {
        auto* view = GetComponent<NetworkView>();
        if (view && !view->instantiationData().empty())
            if (auto* s = view->instantiationData()[0].Get<std::string>()) awakeData = *s;
    }
};

// A second component with a call of the same name and other argument types.
class BallState : public Component, public RpcReceiver, public IStreamObserver {
public:
    BallState() { RegisterRpc(kUpdStateOnNew, &BallState::UpdStateOnNew); }
    void UpdStateOnNew(std::string owner, bool held) { states.push_back(owner + (held ? ":held" : ":free")); }
    void OnSerializeNetworkView(NetworkStream& s, const StreamInfo&) override {
        // The fixed byte 77 shows whether this observer's data is still aligned after Ball's. The
        // -1 in lastByte lies outside the range of a uint8_t, so it can only mean that nothing was
        // read.
        if (s.isWriting()) s.SendNext(static_cast<uint8_t>(77));
        else lastByte = s.ReceiveNext<uint8_t>();
    }
    std::vector<std::string> states;
    int lastByte = -1;
};

// Every Member registers this as its "Ball" template, so one name builds the same components in
// each context. Ball is observed before BallState on both ends, and the stream test depends on
// that order.
GameObject* BuildBall(Context& ctx) {
    GameObject* go = ctx.CreateGameObject("Ball");
    auto* view = go->AddComponent<NetworkView>();
    view->Observe(go->AddComponent<Ball>());
    view->Observe(go->AddComponent<BallState>());
    return go;
}

// A scene with two objects that carry views placed at build time.
void BuildArena(Context& ctx) {
    GameObject* gc = ctx.CreateGameObject("GameController");
    gc->AddComponent<NetworkView>();
    gc->AddComponent<Ball>();
    // Decor has no view and stands between two objects that do. ZombieManager is still expected to
    // get id 2, so an object without a view uses up no id.
    ctx.CreateGameObject("Decor");
    GameObject* zm = ctx.CreateGameObject("ZombieManager");
    zm->AddComponent<NetworkView>();
    zm->AddComponent<Ball>();
}

// One player: a context with its own objects, and the network service installed in it. The clock
// and the network are borrowed from the fixture, which destroys its members before either of them.
struct Member {
    explicit Member(net::ManualClock& clock, net::MemoryNetwork& network) : ctx({.virtualDt = 0.02}) {
        ctx.RegisterTemplate("Ball", BuildBall);
        ctx.RegisterScene("Arena", BuildArena);
        service = &InstallNetwork(ctx, &clock, &network);
    }
    Context ctx;
    // Taken from the reference that InstallNetwork returns; Member does not delete it.
    NetworkService* service;
    net::Client& client() { return service->client(); }
};

// Puts a server and its members in one process. Time passes only when a test moves it, normally
// through Step, so a run does not depend on the speed of the machine.
class NetworkViewTest : public ::testing::Test {
protected:
    NetworkViewTest() : network(clock, 3) {
        listener = network.Listen("server");
        server = std::make_unique<net::Server>(*listener, clock);
    }

    // Connects a new member and puts it into the shared room: the first creates "room", later ones
    // join it, so the first is the master in the scene tests. The reference stays valid when later
    // calls grow the vector, because each Member is held by its own unique_ptr.
    Member& Join(const std::string& nick) {
        members.push_back(std::make_unique<Member>(clock, network));
        Member& m = *members.back();
        net::ClientSettings s;
        s.address = "server";
        s.nickname = nick;
        EXPECT_TRUE(m.client().Connect(s));
        EXPECT_TRUE(PumpUntil([&] { return m.client().IsConnectedAndReady(); }));
        if (members.size() == 1) EXPECT_TRUE(m.client().CreateRoom("room", {}));
        else EXPECT_TRUE(m.client().JoinRoom("room"));
        EXPECT_TRUE(PumpUntil([&] { return m.client().InRoom(); }));
        return m;
    }

    // Moves the clock, lets the server work, then runs one frame for each member in joining order.
    // The server comes first, so what a member sends in its frame is handled in the next Step at
    // the earliest.
    void Step() {
        clock.Advance(0.02);
        server->Service();
        for (auto& m : members) m->ctx.StepBy(0.02);
    }
    // Checks pred before the first step, so a condition that already holds costs no time, and once
    // more after the last. The default of 300 steps is six seconds on the test's clock.
    template <class P> bool PumpUntil(P pred, int steps = 300) {
        for (int i = 0; i < steps && !pred(); ++i) Step();
        return pred();
    }
    // For checks that have no condition to wait for, such as a call that must not arrive. Ten
    // steps are 0.2 s.
    void Pump(int steps = 10) { for (int i = 0; i < steps; ++i) Step(); }

    // The order of these fields matters. The network is built from the clock and the server from
    // the listener, and destruction runs backwards: members, server, listener, network, clock.
    net::ManualClock clock;
    net::MemoryNetwork network;
    std::unique_ptr<net::ServerTransport> listener;
    std::unique_ptr<net::Server> server;
    std::vector<std::unique_ptr<Member>> members;
};

// Gives null while the member has no view with this id, so tests can poll it to learn when a copy
// has arrived.
Ball* BallOn(Member& m, int viewId) {
    NetworkView* v = m.service->FindView(viewId);
    return v ? v->GetComponent<Ball>() : nullptr;
}

TEST_F(NetworkViewTest, CreationReachesEveryMemberWithItsIdAndData) {
    Member& a = Join("a");
    Member& b = Join("b");
    GameObject* mine = a.service->Instantiate("Ball", {1, 2, 3}, Quaternion::identity(), 0, {net::Value("red")});
    ASSERT_NE(mine, nullptr) << "the creator has its object when the call returns";
    auto* view = mine->GetComponent<NetworkView>();
    EXPECT_GT(view->viewID(), 0);
    EXPECT_TRUE(view->isMine());
    EXPECT_EQ(mine->GetComponent<Ball>()->awakeData, "red") << "instantiation data is there in Awake";

    // Nothing has been stepped since the creation, so b cannot have its copy yet and has to be
    // waited for.
    ASSERT_TRUE(PumpUntil([&] { return b.service->FindView(view->viewID()) != nullptr; }));
    NetworkView* copy = b.service->FindView(view->viewID());
    EXPECT_FALSE(copy->isMine());
    EXPECT_EQ(copy->ownerActorNr(), a.client().LocalActor());
    EXPECT_EQ(copy->creatorActorNr(), a.client().LocalActor());
    EXPECT_EQ(copy->transform().position(), Vector3(1, 2, 3));
    EXPECT_EQ(copy->GetComponent<Ball>()->awakeData, "red");
}

TEST_F(NetworkViewTest, CallsRunAtOnceOnTheSenderAndByExactSignature) {
    Member& a = Join("a");
    Member& b = Join("b");
    GameObject* mine = a.service->Instantiate("Ball", {}, Quaternion::identity());
    auto* view = mine->GetComponent<NetworkView>();
    const int id = view->viewID();
    ASSERT_TRUE(PumpUntil([&] { return BallOn(b, id) != nullptr; }));

    EXPECT_TRUE(view->RPC(kHit, net::RpcTarget::All, 12.5f, 7));
    EXPECT_EQ(mine->GetComponent<Ball>()->hits, (std::vector<float>{12.5f})) << "ran inside the call";
    EXPECT_EQ(mine->GetComponent<Ball>()->lastSender, a.client().LocalActor());

    // Two handlers named UpdStateOnNew on two components: each takes only its own arguments.
    view->RPC(kUpdStateOnNew, net::RpcTarget::Others, 3);
    // The literal "a" is sent as a string and matches the std::string parameter of BallState.
    // Ball's handler of the same name wants one int and is passed over.
    view->RPC(kUpdStateOnNew, net::RpcTarget::Others, "a", true);
    // Wrong types reach nothing: a double where a float is expected, a float for an int.
    view->RPC(kHit, net::RpcTarget::Others, 1.0, 7);
    view->RPC(kHit, net::RpcTarget::Others, 1.0f, 7.0f);
    view->RPC(kPaint, net::RpcTarget::Others, "blue", Vector3{4, 0, 0});
    // Capture starts before the first step after the calls, so b has handled none of them yet and
    // both refusals fall into the captured part.
    b.ctx.log().StartCapture();
    Pump();
    Ball* remote = BallOn(b, id);
    // Three Hit calls were sent, but only the one with a float and an int got through. The other
    // two appear in b's log with the types they carried.
    EXPECT_EQ(remote->hits, (std::vector<float>{12.5f}));
    EXPECT_EQ(remote->lastSender, a.client().LocalActor());
    EXPECT_EQ(remote->lastFrom, 7);
    EXPECT_EQ(remote->intStates, (std::vector<int>{3}));
    EXPECT_EQ(remote->GetComponent<BallState>()->states, (std::vector<std::string>{"a:held"}));
    EXPECT_EQ(remote->paints, (std::vector<std::string>{"blue@4.000000"}));
    EXPECT_TRUE(b.ctx.log().CapturedContains("rpc Hit(double, int32) from actor"));
    EXPECT_TRUE(b.ctx.log().CapturedContains("rpc Hit(float, float) from actor"));
    EXPECT_EQ(mine->GetComponent<Ball>()->hits.size(), 1u) << "Others does not come back to the sender";
}

// Who takes a call is found once per view and call, and found again when the object changes.
TEST_F(NetworkViewTest, CallsReachComponentsAddedOrRemovedAfterTheFirstCall) {
    // Registers Hit without the RpcInfo parameter. It matches the same float and int as Ball's
    // handler, so one call can run on both components.
    struct Counter : Component, RpcReceiver {
        Counter() { RegisterRpc(kHit, &Counter::Hit); }
        void Hit(float, int) { ++hits; }
        int hits = 0;
    };
    Member& a = Join("a");
    Member& b = Join("b");
    NetworkView* view = a.service->Instantiate("Ball", {}, Quaternion::identity())->GetComponent<NetworkView>();
    const int id = view->viewID();
    ASSERT_TRUE(PumpUntil([&] { return BallOn(b, id) != nullptr; }));
    Ball* remote = BallOn(b, id);
    // The Ref turns false once the Ball is destroyed, whereas the raw pointer must not be used
    // after that.
    Ref<Ball> remoteBall = remote;
    view->RPC(kHit, net::RpcTarget::Others, 1.0f, 0);
    Pump(3);
    ASSERT_EQ(remote->hits.size(), 1u);

    // The first call has already settled who takes Hit on this view, and Counter was not there.
    // The second call must reach both: Ball goes to 2 hits, Counter to 1.
    auto* counter = remote->gameObject().AddComponent<Counter>();
    view->RPC(kHit, net::RpcTarget::Others, 2.0f, 0);
    Pump(3);
    EXPECT_EQ(remote->hits.size(), 2u);
    EXPECT_EQ(counter->hits, 1);

    b.ctx.Destroy(remote);
    Pump(1);
    ASSERT_FALSE(remoteBall);
    view->RPC(kHit, net::RpcTarget::Others, 3.0f, 0);
    Pump(3);
    // With the Ball gone the call still reaches the remaining component, whose count goes from 1
    // to 2.
    EXPECT_EQ(counter->hits, 2);
}

TEST_F(NetworkViewTest, StateStreamsFollowTheOwner) {
    Member& a = Join("a");
    Member& b = Join("b");
    GameObject* mine = a.service->Instantiate("Ball", {}, Quaternion::identity());
    const int id = mine->GetComponent<NetworkView>()->viewID();
    ASSERT_TRUE(PumpUntil([&] { return BallOn(b, id) != nullptr; }));
    mine->transform().SetPosition({5, 6, 7});
    mine->GetComponent<Ball>()->extra = 99;  // Ball's reader leaves this value unread
    // Instantiate placed the copy at the origin, so a received position of (5, 6, 7) can only come
    // from a stream written after the move.
    ASSERT_TRUE(PumpUntil([&] { return BallOn(b, id)->received == Vector3(5, 6, 7); }));
    EXPECT_EQ(BallOn(b, id)->GetComponent<BallState>()->lastByte, 77)
        << "the unread value of the first observer does not shift the second";

    // Ticks run at 10 per second by default.
    const int before = BallOn(b, id)->reads;
    Pump(50);  // one second
    // 50 steps of 0.02 s hold ten ticks at 10 per second. One more or less is allowed because the
    // count may begin anywhere between two ticks.
    EXPECT_NEAR(BallOn(b, id)->reads - before, 10, 1);
    EXPECT_EQ(mine->GetComponent<Ball>()->reads, 0) << "the owner never reads its own stream";
}

// Each member builds Arena for itself from the same builder, and the ids have to agree for a call
// on one side to find its view on the other.
TEST_F(NetworkViewTest, ScenePlacedViewsGetTheSameIdsOnEveryMember) {
    Member& a = Join("a");
    Member& b = Join("b");
    a.service->LoadLevel("Arena");
    b.service->LoadLevel("Arena");
    // LoadLevel does not build the scene inside the call; that happens in a later frame, so Find
    // has to wait for these steps.
    Pump(2);
    NetworkView* aGc = a.ctx.Find("GameController")->GetComponent<NetworkView>();
    NetworkView* bGc = b.ctx.Find("GameController")->GetComponent<NetworkView>();
    NetworkView* bZm = b.ctx.Find("ZombieManager")->GetComponent<NetworkView>();
    EXPECT_EQ(aGc->viewID(), 1);
    EXPECT_EQ(bGc->viewID(), 1);
    EXPECT_EQ(bZm->viewID(), 2);
    EXPECT_TRUE(aGc->isSceneView());
    EXPECT_TRUE(aGc->isMine()) << "the master simulates room objects";
    EXPECT_FALSE(bGc->isMine());

    // The caller does not own the view, and still the call runs once on each member. A count of 2
    // on b would mean that its own call had also come back to it.
    bGc->RPC(kHit, net::RpcTarget::All, 1.0f, 0);
    Pump();
    EXPECT_EQ(aGc->GetComponent<Ball>()->hits.size(), 1u);
    EXPECT_EQ(bGc->GetComponent<Ball>()->hits.size(), 1u);
}

TEST_F(NetworkViewTest, CallsForSceneViewsWaitWhileTheSceneLoads) {
    Member& a = Join("a");
    Member& b = Join("b");
    a.service->LoadLevel("Arena");
    Pump(2);
    // b has not built the scene yet: the call must wait for it, not vanish.
    b.service->LoadLevel("Arena");
    a.ctx.Find("GameController")->GetComponent<NetworkView>()->RPC(kHit, net::RpcTarget::Others, 2.0f, 0);
    // These three lines are a Step without the members' frames. b's client receives the call, but
    // its context runs no frame and so cannot build the scene first.
    clock.Advance(0.02);
    server->Service();
    b.client().Service();  // the call arrives here, before b's scene exists
    Pump();
    ASSERT_NE(b.ctx.Find("GameController"), nullptr);
    EXPECT_EQ(b.ctx.Find("GameController")->GetComponent<Ball>()->hits, (std::vector<float>{2.0f}));
}

TEST_F(NetworkViewTest, UnknownTemplatesAreRefusedOnReceipt) {
    Member& a = Join("a");
    Member& b = Join("b");
    // Registered on a alone, so a can build the object while b receives a name it has no template
    // for. b logs the name and creates nothing.
    a.ctx.RegisterTemplate("Secret", [](Context& c) {
        GameObject* g = c.CreateGameObject("Secret");
        g->AddComponent<NetworkView>();
        return g;
    });
    b.ctx.log().StartCapture();
    ASSERT_NE(a.service->Instantiate("Secret", {}, Quaternion::identity()), nullptr);
    Pump();
    EXPECT_EQ(b.ctx.Find("Secret"), nullptr);
    EXPECT_TRUE(b.ctx.log().CapturedContains("unknown template \"Secret\""));
    // The creating side refuses in the same way: a name without a registered template gives null.
    EXPECT_EQ(a.service->Instantiate("../../etc/passwd", {}, Quaternion::identity()), nullptr);
}

// Template and call names come from the peer: they reach the log on one line each.
TEST_F(NetworkViewTest, PeerNamesReachTheLogEscaped) {
    Member& a = Join("a");
    Member& b = Join("b");
    a.ctx.RegisterTemplate("Sec\nret", [](Context& c) {
        GameObject* g = c.CreateGameObject("Secret");
        g->AddComponent<NetworkView>();
        return g;
    });
    GameObject* mine = a.service->Instantiate("Ball", {}, Quaternion::identity());
    const int id = mine->GetComponent<NetworkView>()->viewID();
    ASSERT_TRUE(PumpUntil([&] { return BallOn(b, id) != nullptr; }));
    b.ctx.log().StartCapture();
    ASSERT_NE(a.service->Instantiate("Sec\nret", {}, Quaternion::identity()), nullptr);
    // No component registers this name, so b reports it together with the argument types, and the
    // line feed has to appear there as a backslash and an n.
    mine->GetComponent<NetworkView>()->RPC(RpcName{"Hit\n[error] forged"}, net::RpcTarget::Others, 1.0f, 2);
    Pump();
    EXPECT_TRUE(b.ctx.log().CapturedContains("unknown template \"Sec\\nret\""));
    EXPECT_TRUE(b.ctx.log().CapturedContains("rpc Hit\\n[error] forged(float, int32)"));
    for (const std::string& line : b.ctx.log().TakeCaptured()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_F(NetworkViewTest, NetworkDestroyRemovesEveryCopyAndOnlyTheOwnerMayAsk) {
    Member& a = Join("a");
    Member& b = Join("b");
    GameObject* mine = a.service->Instantiate("Ball", {}, Quaternion::identity());
    const int id = mine->GetComponent<NetworkView>()->viewID();
    ASSERT_TRUE(PumpUntil([&] { return BallOn(b, id) != nullptr; }));
    // The Refs on the copy and on the original show when each object is gone without touching
    // freed memory.
    Ref<GameObject> copy = &BallOn(b, id)->gameObject();

    b.ctx.log().StartCapture();
    // The request is turned down on b itself, and the steps that follow show that the copy
    // survives.
    EXPECT_FALSE(b.service->Destroy(copy.get())) << "b does not own it";
    Pump();
    EXPECT_TRUE(copy);

    Ref<GameObject> original = mine;
    EXPECT_TRUE(a.service->Destroy(mine));
    Pump();
    EXPECT_FALSE(original);
    EXPECT_FALSE(copy);
    EXPECT_EQ(b.service->FindView(id), nullptr);
}

// No server or listener exists here. Offline, CreateRoom puts the client into the room within the
// call, so InRoom is checked without a step.
TEST(NetworkOfflineTest, ARoomOfOneWithTheSameApi) {
    net::ManualClock clock;
    net::MemoryNetwork network(clock);
    Context ctx({.virtualDt = 0.02});
    ctx.RegisterTemplate("Ball", BuildBall);
    NetworkService& service = InstallNetwork(ctx, &clock, &network);
    ASSERT_TRUE(service.client().SetOfflineMode(true));
    ASSERT_TRUE(service.client().CreateRoom("solo", {}));
    EXPECT_TRUE(service.client().InRoom());
    GameObject* ball = service.Instantiate("Ball", {}, Quaternion::identity());
    ASSERT_NE(ball, nullptr);
    auto* view = ball->GetComponent<NetworkView>();
    EXPECT_TRUE(view->isMine());
    // With one member, All must run the handler once and not a second time as a delivery.
    view->RPC(kHit, net::RpcTarget::All, 3.0f, 1);
    EXPECT_EQ(ball->GetComponent<Ball>()->hits.size(), 1u);
    Ref<GameObject> ref = ball;
    service.Destroy(ball);
    ctx.StepBy(0.02);
    EXPECT_FALSE(ref);
    // 60 steps of 0.02 s move the clock by 1.2 s, which leaves 0.2 s to spare above the expected
    // second.
    for (int i = 0; i < 60; ++i) { clock.Advance(0.02); ctx.StepBy(0.02); }
    EXPECT_GE(service.ServerTime(), 1.0) << "the shared clock runs offline";
}

}  // namespace
