// Multi-member behaviour of the room service: several clients and one server in one thread.
#include "tests/net/NetTestUtil.h"

using namespace net;
using nettest::Member;
using nettest::World;

namespace {

// The values go in as uint8_t, which the random-join test depends on when it filters with wider
// integers. "st" is named for the lobby but gets no value here, so an update that expects it to be
// absent succeeds the first time.
RoomOptions GameRoom(uint8_t mode, uint8_t map, uint8_t maxPlayers = 10) {
    RoomOptions o;
    o.maxPlayers = maxPlayers;
    o.customProperties = {{"md", Value(mode)}, {"mp", Value(map)}, {"sv", Value(uint8_t{0})}};
    o.lobbyProperties = {"st", "md", "mp", "sv"};
    return o;
}

TEST(NetRoom, CreateFiresCreatedThenJoinedAndLobbySeesTheRoom) {
    World w;
    // The watcher is in the lobby before any room exists, so it learns of the room through a later
    // update and not through its first list.
    Member& watcher = w.Add("watch");
    ASSERT_TRUE(watcher.client.JoinLobby());
    ASSERT_TRUE(w.PumpUntil([&] { return watcher.client.InLobby(); }));

    Member& host = w.Add("host");
    ASSERT_TRUE(host.client.CreateRoom("Farm game", GameRoom(1, 9)));
    ASSERT_TRUE(w.PumpUntil([&] { return host.client.InRoom(); }));
    auto joined = std::find(host.rec.log.begin(), host.rec.log.end(), "joined");
    auto created = std::find(host.rec.log.begin(), host.rec.log.end(), "created");
    ASSERT_NE(joined, host.rec.log.end());
    // Both iterators point into the same log, so comparing them compares the order of events. If
    // "created" were never logged, its iterator would be end(), which lies past "joined", and this
    // check would fail too.
    EXPECT_LT(created, joined);
    EXPECT_TRUE(host.client.IsMasterClient());
    EXPECT_EQ(host.client.LocalActor(), 1);
    ASSERT_NE(host.client.RoomProperty("mp"), nullptr);
    EXPECT_EQ(*host.client.RoomProperty("mp"), Value(uint8_t{9}));

    ASSERT_TRUE(w.PumpUntil([&] { return watcher.client.RoomList().count("Farm game") == 1; }));
    // This reference is read only until the world is pumped again; after the guest joins, the
    // entry is looked up afresh.
    const RoomInfo& info = watcher.client.RoomList().at("Farm game");
    EXPECT_EQ(info.playerCount, 1);
    EXPECT_EQ(info.maxPlayers, 10);
    EXPECT_TRUE(info.open);
    EXPECT_EQ(info.properties.at("md"), Value(uint8_t{1}));

    Member& guest = w.Add("guest");
    ASSERT_TRUE(guest.client.JoinRoom("Farm game"));
    ASSERT_TRUE(w.PumpUntil([&] { return guest.client.InRoom(); }));
    // The guest being in the room does not mean the others have heard of it. These extra steps let
    // the host log "entered 2" and the watcher receive the new player count before both are
    // checked.
    w.Pump(30);
    EXPECT_EQ(guest.rec.Count("created"), 0u);
    EXPECT_EQ(host.rec.Count("entered 2"), 1u);
    EXPECT_EQ(watcher.client.RoomList().at("Farm game").playerCount, 2);
    ASSERT_NE(guest.client.FindActor(1), nullptr);
    EXPECT_EQ(guest.client.FindActor(1)->nickname, "host");
    EXPECT_EQ(guest.client.MasterClient(), 1);

    // Only changes travel after the first list: an idle lobby hears nothing more.
    size_t updates = watcher.rec.roomUpdates.size();
    // The count is taken after the player count of 2 has arrived, so an update during these 50
    // steps could only be a repeat of something already known.
    w.Pump(50);
    EXPECT_EQ(watcher.rec.roomUpdates.size(), updates);

    // The room goes when its last member leaves; the lobby hears max players 0.
    host.client.LeaveRoom();
    // Both leave without pumping in between. The room is empty only after the second leave, and
    // the watcher's list empties through a removal entry, which is the last update recorded.
    guest.client.LeaveRoom();
    ASSERT_TRUE(w.PumpUntil([&] { return watcher.client.RoomList().empty(); }));
    EXPECT_TRUE(watcher.rec.roomUpdates.back().Removed());
    EXPECT_EQ(host.rec.Count("left"), 1u);
}

TEST(NetRoom, LobbyListsClosedAndFullRoomsWithTheirFlags) {
    World w;
    Member& watcher = w.Add("watch");
    watcher.client.JoinLobby();
    // One member in a room with one seat makes it full at once: 1 player of 1. It must still be
    // listed, since the lobby shows full and closed rooms with their flags and leaves out only the
    // invisible one.
    auto full = w.Room(1, "full", GameRoom(0, 1, 1));
    Member& shut = w.Add("shut");
    shut.client.CreateRoom("shut", GameRoom(0, 2));
    w.PumpUntil([&] { return shut.client.InRoom(); });
    PropertyUpdate close;
    // Only the fields that are set in an update travel. The other built-in settings stay as they
    // were, so the room closes but remains visible.
    close.open = false;
    shut.client.SetRoomProperties(close);
    Member& hidden = w.Add("hidden");
    RoomOptions invisible = GameRoom(0, 3);
    invisible.visible = false;
    hidden.client.CreateRoom("hidden", invisible);
    // The close request and the hidden room's creation are both still under way here. This pump
    // has to carry them through the server and out to the watcher before the list is read.
    w.Pump(60);
    const auto& list = watcher.client.RoomList();
    ASSERT_EQ(list.count("full"), 1u);
    EXPECT_TRUE(list.at("full").Full());
    ASSERT_EQ(list.count("shut"), 1u);
    EXPECT_FALSE(list.at("shut").open);
    EXPECT_EQ(list.count("hidden"), 0u);
    // Setting max players to 0 takes the room off the list (the entry's 0 means "gone").
    PropertyUpdate zero;
    zero.maxPlayers = 0;
    shut.client.SetRoomProperties(zero);
    w.Pump(60);
    EXPECT_EQ(watcher.client.RoomList().count("shut"), 0u);
    // Leaving the list does not end the room: its member stays inside.
    EXPECT_TRUE(shut.client.InRoom());
}

TEST(NetRoom, EmptyNamesAreMadeUniqueAndTakenNamesFail) {
    World w;
    Member& a = w.Add("a");
    Member& b = w.Add("b");
    Member& c = w.Add("c");
    // Both requests are sent before any pumping, so the server has to tell apart two unnamed rooms
    // that are asked for at the same moment.
    a.client.CreateRoom("", {});
    b.client.CreateRoom("", {});
    w.PumpUntil([&] { return a.client.InRoom() && b.client.InRoom(); });
    EXPECT_FALSE(a.client.RoomName().empty());
    EXPECT_NE(a.client.RoomName(), b.client.RoomName());

    // A generated name is taken like a chosen one, so asking for it again fails. The failed
    // request leaves the member connected to the master, free to try something else.
    c.client.CreateRoom(a.client.RoomName(), {});
    w.PumpUntil([&] { return !c.rec.failures.empty(); });
    ASSERT_EQ(c.rec.failures.size(), 1u);
    EXPECT_EQ(c.rec.failures[0].first, ErrorCode::RoomNameTaken);
    EXPECT_FALSE(c.rec.failures[0].second.empty());
    EXPECT_EQ(c.client.State(), ClientState::ConnectedToMaster);
}

TEST(NetRoom, JoinByNameFailsWithACodeWhenMissingFullOrClosed) {
    World w;
    // Two members fill the two seats, so the next join by name gets RoomFull.
    auto room = w.Room(2, "small", GameRoom(0, 0, 2));
    Member& closedHost = w.Add("x");
    closedHost.client.CreateRoom("shut", {});
    w.PumpUntil([&] { return closedHost.client.InRoom(); });
    PropertyUpdate close;
    close.open = false;
    closedHost.client.SetRoomProperties(close);
    w.Pump();

    struct Case { std::string room; ErrorCode code; };
    for (const Case& c : {Case{"nowhere", ErrorCode::RoomNotFound}, Case{"small", ErrorCode::RoomFull},
                          Case{"shut", ErrorCode::RoomClosed}}) {
        // Each case gets a member of its own, so failures[0] and the single "join-failed" entry
        // can only come from this case.
        Member& m = w.Add();
        m.client.JoinRoom(c.room);
        ASSERT_TRUE(w.PumpUntil([&] { return !m.rec.failures.empty(); })) << c.room;
        EXPECT_EQ(m.rec.failures[0].first, c.code) << c.room;
        EXPECT_EQ(m.rec.Count("join-failed"), 1u);
        EXPECT_FALSE(m.client.InRoom());
    }
}

TEST(NetRoom, RandomJoinComparesIntegersByValueWhateverTheirWidth) {
    World w;
    Member& pvp = w.Add("pvp");
    // This room is asked for before "teams", which makes it the oldest. The last case, with no
    // filter, depends on that order.
    pvp.client.CreateRoom("pvp", GameRoom(0, 3));
    Member& teams = w.Add("teams");
    teams.client.CreateRoom("teams", GameRoom(1, 9, 8));
    w.PumpUntil([&] { return pvp.client.InRoom() && teams.client.InRoom(); });

    struct Case {
        Properties expected;
        // 0 means that any room size will do: the int16_t case passes 0 and still finds "pvp",
        // which has 10 seats.
        uint8_t maxPlayers;
        std::string room;  // empty: no match
    };
    // The first case matches "teams" on mode 1, map 9 and 8 seats. Asking for 10 seats instead
    // finds nothing, because "pvp" has 10 seats but mode 0, and "teams" has the mode but 8 seats.
    // A property that a room lacks, such as "zz", does not match even when the wanted value is 0.
    std::vector<Case> cases = {
        {{{"md", Value(int32_t{1})}, {"mp", Value(int32_t{9})}}, 8, "teams"},
        {{{"md", Value(int32_t{1})}, {"mp", Value(int32_t{9})}}, 10, ""},   // size differs
        {{{"md", Value(int16_t{0})}}, 0, "pvp"},
        {{{"md", Value(int32_t{3})}}, 0, ""},
        {{{"zz", Value(int32_t{0})}}, 0, ""},
        {{}, 0, "pvp"},  // no filter: the oldest open room
    };
    for (auto& c : cases) {
        Member& m = w.Add();
        m.client.JoinRandomRoom(c.expected, c.maxPlayers);
        w.PumpUntil([&] { return m.client.InRoom() || !m.rec.failures.empty(); });
        if (c.room.empty()) {
            ASSERT_EQ(m.rec.Count("random-failed"), 1u);
            EXPECT_EQ(m.rec.failures[0].first, ErrorCode::NoMatchFound);
        } else {
            EXPECT_EQ(m.client.RoomName(), c.room);
            // Leaving gives the seat back, so every case starts with the two rooms holding just
            // their hosts.
            m.client.LeaveRoom();
            w.PumpUntil([&] { return !m.client.InRoom(); });
        }
    }
}

TEST(NetRoom, CompareAndSetRaceEndsWithOneValueEverywhere) {
    World w;
    auto m = w.Room(3);
    // Both updates are sent before the world is pumped, so each sender still sees "st" as absent
    // and only the server can decide between them. The values differ, 100 and 101, so members that
    // ended up with different winners would be noticed below.
    for (int i = 0; i < 2; ++i) {
        PropertyUpdate u;
        u.set = {{"st", Value(100.0 + i)}};
        u.expectAbsent = {"st"};
        ASSERT_TRUE(m[i]->client.SetRoomProperties(u));
    }
    w.Pump(10);
    const Value* first = m[0]->client.RoomProperty("st");
    ASSERT_NE(first, nullptr);
    for (auto* x : m) {
        ASSERT_NE(x->client.RoomProperty("st"), nullptr);
        EXPECT_EQ(*x->client.RoomProperty("st"), *first);
    }
    // The test does not say which of the two wins, so the refusals of both are added up: one
    // update succeeded and one was refused.
    size_t refused = m[0]->rec.failures.size() + m[1]->rec.failures.size();
    EXPECT_EQ(refused, 1u);
    // The winner's value reached everyone exactly once.
    EXPECT_EQ(m[2]->rec.props.size(), 1u);

    // A compare against the present value works too.
    PropertyUpdate swap;
    swap.set = {{"st", Value(5.0)}};
    // The expected value is copied into the request here, before pumping. The pointer itself
    // refers to member 0's view of the property, which the swap changes, so it is not used
    // afterwards.
    swap.expected = {{"st", *first}};
    m[2]->client.SetRoomProperties(swap);
    w.Pump();
    EXPECT_EQ(*m[0]->client.RoomProperty("st"), Value(5.0));
}

TEST(NetRoom, PropertyChangesCarryBuiltInsAndReachLateJoiners) {
    World w;
    // GameRoom sets 10 seats, so the 21 seen later can only come from the update.
    auto m = w.Room(2, "r", GameRoom(2, 4));
    PropertyUpdate u;
    u.maxPlayers = 21;
    u.set = {{"zstarttime", Value(12.5)}};
    // One update carries a built-in setting and a custom property together, and the other member
    // receives them as one change record, not two.
    m[0]->client.SetRoomProperties(u);  // the master
    w.Pump();
    ASSERT_EQ(m[1]->rec.props.size(), 1u);
    const PropertyChange& c = m[1]->rec.props[0];
    EXPECT_EQ(c.sender, 1);
    ASSERT_TRUE(c.maxPlayers.has_value());
    EXPECT_EQ(*c.maxPlayers, 21);
    // In a change record an empty optional means "not touched". Treating it as false would close
    // the room for every update that leaves this setting alone.
    EXPECT_FALSE(c.open.has_value());
    EXPECT_EQ(c.changed.at("zstarttime"), Value(12.5));
    EXPECT_EQ(m[1]->client.MaxPlayers(), 21);

    PropertyUpdate close;
    close.open = false;
    m[0]->client.SetRoomProperties(close);
    w.Pump();
    ASSERT_EQ(m[1]->rec.props.size(), 2u);
    ASSERT_TRUE(m[1]->rec.props[1].open.has_value());
    EXPECT_FALSE(*m[1]->rec.props[1].open);
    EXPECT_FALSE(m[1]->client.RoomOpen());

    // The room has to be open again before the late member asks, or its join would fail with
    // RoomClosed.
    PropertyUpdate reopen;
    reopen.open = true;
    m[0]->client.SetRoomProperties(reopen);
    w.Pump();
    Member& late = w.Add("late");
    late.client.JoinRoom("r");
    ASSERT_TRUE(w.PumpUntil([&] { return late.client.InRoom(); }));
    // The newcomer missed both changes. It gets the present state on joining: "md" from the room's
    // creation, and "zstarttime" and the 21 seats from the later update.
    EXPECT_EQ(*late.client.RoomProperty("zstarttime"), Value(12.5));
    EXPECT_EQ(*late.client.RoomProperty("md"), Value(uint8_t{2}));
    EXPECT_EQ(late.client.MaxPlayers(), 21);
}

TEST(NetRoom, NicknamesAreSeenByAll) {
    World w;
    auto m = w.Room(2);
    // A name outside ASCII checks that its bytes survive the trip. The user id below stays the
    // same, so a member is still recognised after renaming itself.
    m[1]->client.SetNickname("Вася");
    w.Pump();
    EXPECT_EQ(m[0]->client.FindActor(2)->nickname, "Вася");
    EXPECT_EQ(m[1]->client.FindActor(2)->nickname, "Вася");
    EXPECT_EQ(m[0]->client.FindActor(2)->userId, "uid-p2");
}

TEST(NetRoom, MasterMovesToTheNextMemberWhenItLeaves) {
    World w;
    auto m = w.Room(3);
    // With true the member leaves as inactive, which the others log as "player-left 1 inactive".
    // An inactive member cannot stay master, so the role passes to actor 2, the next number still
    // present.
    m[0]->client.LeaveRoom(true);
    w.Pump();
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(m[i]->client.MasterClient(), 2);
        EXPECT_EQ(m[i]->rec.Count("master-switched 2"), 1u);
        EXPECT_EQ(m[i]->rec.Count("player-left 1 inactive"), 1u);
    }
    EXPECT_TRUE(m[1]->client.IsMasterClient());
    EXPECT_FALSE(m[2]->client.IsMasterClient());
    // A plain disconnect moves it again.
    m[1]->client.Disconnect();
    w.Pump();
    EXPECT_TRUE(m[2]->client.IsMasterClient());
    EXPECT_EQ(m[2]->rec.Count("master-switched 3"), 1u);
}

TEST(NetRoom, LateJoinerGetsCachedCreationsInOrderBeforeLiveCalls) {
    World w;
    auto m = w.Room(2);
    // Instantiate returns the new view id at once, before the server has answered, and 0 would
    // mean that it failed. The later calls can therefore use the id straight away.
    int a = m[0]->client.Instantiate("PlayerPrefab", {1, 2, 3}, {}, 0, {Value("gun"), Value(int32_t{7})});
    int b = m[1]->client.Instantiate("Zombie", {}, {}, 0);
    int c = m[0]->client.Instantiate("Car", {}, {}, 0);
    ASSERT_TRUE(a && b && c);
    w.Pump();
    // This happens before the newcomer joins, so the car must be missing from its history
    // altogether: neither a creation nor a destroy is expected for it.
    m[0]->client.Destroy(c);
    w.Pump();

    Member& late = w.Add("late");
    // The marker shows that the joined callback has finished before the first cached creation is
    // delivered. Game code can rely on that to set itself up inside the callback.
    late.rec.onJoined = [&] { late.rec.log.push_back("(joined seen)"); };
    late.client.JoinRoom("r");
    // The call is sent right after the join request: it must land after the history.
    w.PumpUntil([&] { return late.client.InRoom(); }, 500, 0.0);
    m[0]->client.Rpc(a, "UpdStateOnNew", RpcTarget::Others, {Value(100.f)});
    w.Pump();

    std::vector<std::string> expected = {"joined", "(joined seen)", "create " + std::to_string(a),
                                         "create " + std::to_string(b), "rpc UpdStateOnNew"};
    // The entries about reaching the server come before the room and say nothing about the order
    // under test, so they are filtered out.
    std::vector<std::string> got;
    for (auto& e : late.rec.log)
        if (e != "master" && e != "connected") got.push_back(e);
    EXPECT_EQ(got, expected);
    ASSERT_EQ(late.rec.creations.size(), 2u);
    EXPECT_EQ(late.rec.creations[0].templateName, "PlayerPrefab");
    EXPECT_EQ(late.rec.creations[0].creator, 1);
    EXPECT_EQ(late.rec.creations[0].position, (Vec3{1, 2, 3}));
    EXPECT_EQ(late.rec.creations[0].data, (ValueArray{Value("gun"), Value(int32_t{7})}));
    EXPECT_EQ(late.client.OwnerOf(b), 2);
}

TEST(NetRoom, LeaverCreationsAreDestroyedEverywhereAndTakenObjectsPassToTheMaster) {
    World w;
    auto m = w.Room(3);
    int p2char = m[1]->client.Instantiate("PlayerPrefab", {}, {}, 0, {}, OwnershipMode::Fixed);
    int car = m[0]->client.Instantiate("Car", {}, {}, 0, {}, OwnershipMode::Takeover);
    w.Pump();
    // The car now has a creator, member 1, who differs from its owner, member 2. When member 2
    // disconnects, only what it created may be destroyed; what it merely took over must survive.
    m[1]->client.RequestOwnership(car);  // member 2 drives member 1's car
    w.Pump();
    ASSERT_EQ(m[2]->client.OwnerOf(car), 2);

    m[1]->client.Disconnect();
    w.Pump();
    for (int i : {0, 2}) {
        // The whole list is compared, so the character is destroyed once, with actor 2 given as
        // the one responsible, and the car is not destroyed at all.
        EXPECT_EQ(m[i]->rec.destroys, (std::vector<std::pair<int, int>>{{p2char, 2}})) << i;
        EXPECT_FALSE(m[i]->client.KnowsView(p2char));
        EXPECT_EQ(m[i]->client.OwnerOf(car), 1) << i;
    }
    EXPECT_TRUE(m[0]->client.IsMine(car));

    // And the cache forgot the character: a newcomer sees only the car.
    Member& late = w.Add("late");
    late.client.JoinRoom("r");
    w.PumpUntil([&] { return late.client.InRoom(); });
    w.Pump();
    ASSERT_EQ(late.rec.creations.size(), 1u);
    EXPECT_EQ(late.rec.creations[0].viewId, car);
    EXPECT_EQ(late.client.OwnerOf(car), 1);
}

TEST(NetRoom, OwnershipTakeoverRequestAndFixed) {
    World w;
    auto m = w.Room(2);
    int car = m[0]->client.Instantiate("Car", {}, {}, 0, {}, OwnershipMode::Takeover);
    int item = m[0]->client.Instantiate("Crate", {}, {}, 0, {}, OwnershipMode::Request);
    int body = m[0]->client.Instantiate("PlayerPrefab", {}, {}, 0, {}, OwnershipMode::Fixed);
    w.Pump();

    // Each mode answers the same request differently. Takeover hands the object over at once,
    // Request only tells the owner, who keeps it until it calls TransferOwnership, and Fixed
    // refuses with NotAllowed.
    m[1]->client.RequestOwnership(car);
    w.Pump();
    EXPECT_TRUE(m[1]->client.IsMine(car));
    EXPECT_FALSE(m[0]->client.IsMine(car));
    // Each entry holds the view, the new owner and the previous one. Both members, the requester
    // included, hear of the change exactly once.
    for (auto* x : m) EXPECT_EQ(x->rec.owners, (std::vector<std::tuple<int, int, int>>{{car, 2, 1}}));

    m[1]->client.RequestOwnership(item);
    w.Pump();
    // The owner is told that actor 2 wants the crate, but nothing changes hands yet.
    EXPECT_EQ(m[0]->rec.ownershipRequests, (std::vector<std::pair<int, int>>{{item, 2}}));
    EXPECT_TRUE(m[0]->client.IsMine(item));
    m[0]->client.TransferOwnership(item, 2);
    w.Pump();
    EXPECT_TRUE(m[1]->client.IsMine(item));

    m[1]->client.RequestOwnership(body);
    w.Pump();
    EXPECT_TRUE(m[0]->client.IsMine(body));
    ASSERT_EQ(m[1]->rec.failures.size(), 1u);
    EXPECT_EQ(m[1]->rec.failures[0].first, ErrorCode::NotAllowed);
}

TEST(NetRoom, CallTargetsAndTheSendersImmediateRun) {
    World w;
    auto m = w.Room(3);
    int view = m[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    w.Pump();

    size_t before = m[0]->rec.rpcs.size();
    m[0]->client.Rpc(view, "DamageRPC", RpcTarget::All, {Value(10.f), Value(int32_t{0})});
    // Ran on the sender inside the call, before any pumping.
    ASSERT_EQ(m[0]->rec.rpcs.size(), before + 1);
    EXPECT_EQ(m[0]->rec.rpcs.back().sender, 1);
    EXPECT_TRUE(m[0]->rec.rpcs.back().senderIsMaster);
    m[0]->client.Rpc(view, "StartShootRPC", RpcTarget::Others, {Value(1.f)});
    // The last argument is the actor number to reach, so this call runs on actor 3 alone.
    m[0]->client.Rpc(view, "SyncTeamScore", RpcTarget::Actor, {Value(int32_t{1}), Value(int32_t{2})}, 3);
    // A member may address itself by its number. The call runs on it as sender 2, and the other
    // two never see it.
    m[1]->client.Rpc(view, "ApplyToSelf", RpcTarget::Actor, {}, 2);
    w.Pump();

    auto names = [](const nettest::Recorder& r) {
        std::vector<std::string> out;
        for (auto& c : r.rpcs) out.push_back(std::string(c.name) + "@" + std::to_string(c.sender));
        return out;
    };
    // A single DamageRPC shows that the sender's immediate run is its only one: the server does
    // not send an All call back to the member that made it.
    EXPECT_EQ(names(m[0]->rec), (std::vector<std::string>{"DamageRPC@1"}));
    EXPECT_EQ(names(m[1]->rec), (std::vector<std::string>{"DamageRPC@1", "StartShootRPC@1", "ApplyToSelf@2"}));
    EXPECT_EQ(names(m[2]->rec), (std::vector<std::string>{"DamageRPC@1", "StartShootRPC@1", "SyncTeamScore@1"}));
}

TEST(NetRoom, ArgumentTypesArriveExactlyAsSent) {
    World w;
    auto m = w.Room(2);
    int view = m[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    // The number 7 appears in several widths, both signs and both floating types, beside nested
    // containers and an empty value, so a type narrowed or widened on the way would show up.
    ValueArray args = {Value(int32_t{7}),  Value(uint8_t{7}),   Value(int16_t{-7}),
                       Value(7.0f),        Value(7.0),          Value(true),
                       Value("семь"),      Value(Vec3{1, 2, 3}), Value(Quat{0, 0, 0, 1}),
                       Value(ValueArray{Value(int32_t{1})}),   Value(StringDict{{"k", Value(uint8_t{1})}}),
                       Value(ByteDict{{3, Value("x")}}),       Value()};
    m[0]->client.Rpc(view, "UpdStateOnNew", RpcTarget::Others, args);
    // The same call name goes out with a different argument list, so types have to travel with
    // each call and cannot be fixed by the name.
    m[0]->client.Rpc(view, "UpdStateOnNew", RpcTarget::Others, {Value(int32_t{5}), Value(Vec3{1, 1, 1})});
    w.Pump();
    ASSERT_EQ(m[1]->rec.rpcs.size(), 2u);
    EXPECT_EQ(m[1]->rec.rpcs[0].args, args);
    // Types are compared on their own, so the test does not depend on how equality between values
    // treats integers of different widths.
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(m[1]->rec.rpcs[0].args[i].Type(), args[i].Type()) << i;
    EXPECT_EQ(m[1]->rec.rpcs[1].args[0].Type(), ValueType::Int32);
    EXPECT_EQ(m[1]->rec.rpcs[1].args[1].Type(), ValueType::Vector3);
}

TEST(NetRoom, CallsFromOneSenderKeepTheirOrder) {
    World w({}, LinkConditions{0.03, 0.02, 0.2});
    auto m = w.Room(2);
    int view = m[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    for (int i = 0; i < 100; ++i) {
        m[0]->client.Rpc(view, "Seq", RpcTarget::Others, {Value(int32_t{i})});
        // Stepping at i = 0, 7, 14 and so on up to 98 sends the calls in batches: one, then
        // fourteen groups of seven, with the last call left to the pump below. Order must hold
        // within a batch and between batches.
        if (i % 7 == 0) w.Step();
    }
    w.Pump(50);
    // The count comes first: it rules out lost and repeated calls and makes the indexing below
    // valid.
    ASSERT_EQ(m[1]->rec.rpcs.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(*m[1]->rec.rpcs[i].args[0].Get<int32_t>(), i);
}

TEST(NetRoom, StatesFlowFromTheOwnerOnly) {
    World w;
    auto m = w.Room(3);
    int view = m[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    w.Pump();
    uint8_t rec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(m[0]->client.SendState(view, rec, 8));
    w.Pump();
    for (int i : {1, 2}) {
        ASSERT_EQ(m[i]->rec.states.size(), 1u);
        EXPECT_EQ(m[i]->rec.states[0].first, view);
        EXPECT_EQ(m[i]->rec.states[0].second, std::vector<uint8_t>(rec, rec + 8));
    }
    // The owner does not get its own state back.
    EXPECT_TRUE(m[0]->rec.states.empty());
    // The client refuses for a view it does not own; the server does too, even for a forged send.
    EXPECT_FALSE(m[1]->client.SendState(view, rec, 8));
    // The counter is read before the raw link is used, so the check at the end measures only what
    // that link sends.
    uint64_t refused = w.RoomServer("r").Stats().statesRefused;
    {
        // Forge: pretend the view is ours by creating a view with the same id locally is not
        // possible, so go through a raw transport from a third member's seat.
        std::string err;
        // A bare link to the room's address skips the checks made in Client, so what is refused
        // from here on is refused by the server itself.
        auto raw = w.network.Open(w.RoomAddress("r"), 1, err);
        // Every message is framed, sent and pumped before the next one. The order matters: the
        // server needs the hello before the join, and the join before a state or destroy can count
        // as coming from a member of the room.
        auto sendRaw = [&](std::vector<uint8_t> msg, Channel ch = Channel::Reliable) {
            std::vector<uint8_t> pkt;
            AppendFrame(pkt, msg.data(), msg.size());
            raw->Send(ch, pkt.data(), pkt.size());
            w.Pump();
        };
        std::vector<uint8_t> hello{static_cast<uint8_t>(MsgType::Hello)};
        // The writer appends to the vector it is given, so the message type placed there first
        // stays the leading byte.
        ByteWriter hw(hello);
        hw.U16(kProtocolVersion);
        hw.Str("tumbletown");
        hw.Str("1");
        hw.Str("evil");
        hw.Str("evil");
        sendRaw(hello);
        std::vector<uint8_t> join{static_cast<uint8_t>(MsgType::JoinRoom)};
        ByteWriter(join).Str("r");
        sendRaw(join);
        std::vector<uint8_t> st{static_cast<uint8_t>(MsgType::State)};
        ByteWriter sw(st);
        sw.VarU32(static_cast<uint32_t>(view));
        sw.Bytes(rec, 8);
        // States go over the unreliable channel, as opposed to the default of this helper, which
        // the hello, join and destroy use.
        sendRaw(st, Channel::Unreliable);
        std::vector<uint8_t> destroy{static_cast<uint8_t>(MsgType::Destroy)};
        ByteWriter(destroy).VarU32(static_cast<uint32_t>(view));
        sendRaw(destroy);
    }
    // Exactly one more refusal: the state is counted here, while the refused destroy shows only in
    // the view still being known to the members below.
    EXPECT_EQ(w.RoomServer("r").Stats().statesRefused, refused + 1);
    for (int i : {1, 2}) {
        EXPECT_EQ(m[i]->rec.states.size(), 1u);
        EXPECT_TRUE(m[i]->rec.destroys.empty());
        EXPECT_TRUE(m[i]->client.KnowsView(view));
    }
    // Nor may a member destroy what it does not own.
    EXPECT_FALSE(m[1]->client.Destroy(view));
}

TEST(NetRoom, SceneViewsBelongToTheRoomAndAreMineOnTheMaster) {
    World w;
    auto m = w.Room(2);
    // Scene views need no Instantiate: a small id such as 5 is usable as soon as the member is in
    // the room, and as long as nobody has taken it over it counts as the master's.
    const int scene = 5;
    EXPECT_TRUE(m[0]->client.IsMine(scene));
    EXPECT_FALSE(m[1]->client.IsMine(scene));
    uint8_t rec[2] = {9, 9};
    EXPECT_TRUE(m[0]->client.SendState(scene, rec, 2));
    w.Pump();
    ASSERT_EQ(m[1]->rec.states.size(), 1u);
    m[0]->client.Rpc(scene, "WaveChangedR", RpcTarget::Others, {Value(int32_t{2})});
    w.Pump();
    ASSERT_EQ(m[1]->rec.rpcs.size(), 1u);

    // Taken over by the second member (a scene vehicle), then handed back when it leaves.
    m[1]->client.RequestOwnership(scene);
    w.Pump();
    EXPECT_TRUE(m[1]->client.IsMine(scene));
    EXPECT_FALSE(m[0]->client.IsMine(scene));
    Member& late = w.Add("late");
    late.client.JoinRoom("r");
    w.PumpUntil([&] { return late.client.InRoom(); });
    w.Pump();
    // The takeover happened before this member joined, so the current owner has to be part of what
    // a newcomer is told.
    EXPECT_EQ(late.client.OwnerOf(scene), 2);
    m[1]->client.Disconnect();
    w.Pump();
    // With its owner gone the view falls back to the room, which makes it the master's again and
    // not the newcomer's.
    EXPECT_TRUE(m[0]->client.IsMine(scene));
    EXPECT_FALSE(late.client.IsMine(scene));

    // The master destroys a scene object; a newcomer hears of it too.
    EXPECT_TRUE(m[0]->client.Destroy(7));
    w.Pump();
    EXPECT_EQ(late.rec.destroys.back(), (std::pair<int, int>{7, 1}));
    Member& later = w.Add("later");
    later.client.JoinRoom("r");
    w.PumpUntil([&] { return later.client.InRoom(); });
    w.Pump();
    ASSERT_EQ(later.rec.destroys.size(), 1u);
    EXPECT_EQ(later.rec.destroys[0].first, 7);
}

TEST(NetRoom, HeldDispatchKeepsEverythingInOrderUntilResumed) {
    World w;
    auto m = w.Room(1);
    int view = m[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    w.Pump();
    Member& late = w.Add("late");
    // The hold is set inside the joined callback, before the cached creation is delivered, so
    // nothing can slip through between joining and holding.
    late.rec.onJoined = [&] { late.client.HoldDispatch(true); };  // a scene starts loading
    late.client.JoinRoom("r");
    w.PumpUntil([&] { return late.client.InRoom(); });
    for (int i = 0; i < 5; ++i) m[0]->client.Rpc(view, "R" + std::to_string(i), RpcTarget::Others);
    uint8_t rec[1] = {1};
    m[0]->client.SendState(view, rec, 1);
    w.Pump(20);
    EXPECT_TRUE(late.rec.creations.empty());
    EXPECT_TRUE(late.rec.rpcs.empty());
    EXPECT_GT(late.client.HeldCount(), 0u);

    // Releasing delivers everything held inside this call; the checks below run without any
    // pumping. The creation comes first, since the calls refer to the view it makes.
    late.client.HoldDispatch(false);
    std::vector<std::string> got;
    for (auto& e : late.rec.log)
        if (e.rfind("create", 0) == 0 || e.rfind("rpc", 0) == 0) got.push_back(e);
    EXPECT_EQ(got, (std::vector<std::string>{"create " + std::to_string(view), "rpc R0", "rpc R1", "rpc R2", "rpc R3",
                                             "rpc R4"}));
    // The state is checked apart from the log entries above: it was held as well and not dropped.
    EXPECT_EQ(late.rec.states.size(), 1u);
}

TEST(NetRoom, HandshakeMismatchesAreRefusedWithAReason) {
    struct Case { std::string app, version; ErrorCode code; };
    for (const Case& c : {Case{"tumbletown", "2", ErrorCode::GameVersionMismatch},
                          Case{"other-game", "1", ErrorCode::AppIdMismatch}}) {
        World w;
        Member& m = w.Add("", false);
        ClientSettings s;
        s.address = "server";
        s.appId = c.app;
        s.gameVersion = c.version;
        // Connect succeeds because the server's address answers. The refusal arrives only after
        // the handshake, as a disconnect with a cause, code and message.
        ASSERT_TRUE(m.client.Connect(s));
        w.PumpUntil([&] { return m.client.State() == ClientState::Disconnected; });
        EXPECT_EQ(m.rec.cause, DisconnectCause::Refused);
        EXPECT_EQ(m.rec.causeCode, c.code);
        // The message has to contain the value that did not fit, the version in quotes or the
        // application id, so a player's log tells what to change.
        EXPECT_NE(m.rec.causeMessage.find(c.code == ErrorCode::GameVersionMismatch ? "'2'" : "other-game"),
                  std::string::npos)
            << m.rec.causeMessage;
    }
    // No server at all: refused at once.
    World w;
    Member& m = w.Add("", false);
    ClientSettings s;
    s.address = "nowhere";
    EXPECT_FALSE(m.client.Connect(s));
}

TEST(NetRoom, ConnectionAttemptsPerAddressAreLimited) {
    ServerConfig cfg;
    // At 0.01 per second a new attempt is earned only every 100 seconds, far longer than this test
    // runs. Of five attempts the first three use up the burst and the other two are refused.
    cfg.connectsBurst = 3;
    cfg.connectsPerSecond = 0.01;
    World w(cfg);
    int refused = 0;
    for (int i = 0; i < 5; ++i) {
        // The address is set anew for each client, since it applies to the next one only. Sharing
        // it is what makes all five attempts count against one limit.
        w.network.SetNextClientAddress("10.1.1.1");
        Member& m = w.Add("", false);
        ClientSettings s;
        s.address = "server";
        m.client.Connect(s);
        w.PumpUntil([&] { return m.client.State() == ClientState::ConnectedToMaster || m.client.State() == ClientState::Disconnected; });
        if (m.rec.causeCode == ErrorCode::RateLimited) ++refused;
    }
    EXPECT_EQ(refused, 2);
}

TEST(NetOffline, RoomOfOneWorksWithTheSameApi) {
    ManualClock clock;
    // There is no transport factory, so anything that worked through a network would fail here;
    // offline mode has to answer every call by itself.
    Client c(clock, nullptr);
    nettest::Recorder rec;
    c.AddListener(&rec);
    EXPECT_FALSE(c.JoinLobby());
    ASSERT_TRUE(c.SetOfflineMode(true));
    ASSERT_TRUE(c.CreateRoom("", GameRoom(0, 3, 1)));
    // At once, no pumping.
    EXPECT_TRUE(c.InRoom());
    EXPECT_EQ(rec.Count("created"), 1u);
    EXPECT_EQ(rec.Count("joined"), 1u);
    EXPECT_TRUE(c.IsMasterClient());
    EXPECT_EQ(*c.RoomProperty("mp"), Value(uint8_t{3}));

    int view = c.Instantiate("PlayerPrefab", {0, 1, 0}, {}, 0, {Value(int32_t{1})});
    ASSERT_NE(view, 0);
    EXPECT_EQ(rec.creations.size(), 1u);
    EXPECT_TRUE(c.IsMine(view));
    EXPECT_TRUE(c.IsMine(3));  // scene view
    c.Rpc(view, "UpdateHP", RpcTarget::All, {Value(50.f)});
    c.Rpc(view, "StartShootRPC", RpcTarget::Others, {Value(1.f)});
    // Only the All call ran. Others has nobody to reach in a room of one, and it must not fall
    // back to the sender.
    EXPECT_EQ(rec.rpcs.size(), 1u);
    EXPECT_TRUE(c.RequestOwnership(view));

    PropertyUpdate st;
    st.set = {{"st", Value(1.5)}};
    st.expectAbsent = {"st"};
    c.SetRoomProperties(st);
    // The same compare-and-set rule holds offline: the first update finds "st" absent and sets it,
    // the second is refused, giving one change and one failure.
    c.SetRoomProperties(st);  // second one fails: already set
    EXPECT_EQ(*c.RoomProperty("st"), Value(1.5));
    EXPECT_EQ(rec.props.size(), 1u);
    EXPECT_EQ(rec.failures.size(), 1u);

    EXPECT_EQ(c.ServerTime(), 0.0);
    // Offline time comes from the local clock, so moving it by 1.25 seconds moves the server time
    // by exactly that much.
    clock.Advance(1.25);
    EXPECT_DOUBLE_EQ(c.ServerTime(), 1.25);

    EXPECT_TRUE(c.Destroy(view));
    EXPECT_EQ(rec.destroys.size(), 1u);
    EXPECT_FALSE(c.KnowsView(view));
    c.JoinRandomRoom();  // not in the lobby state: refused
    EXPECT_TRUE(c.LeaveRoom());
    EXPECT_EQ(rec.Count("left"), 1u);
    // Now the member is out of the room, so the request is accepted and finds no match. The count
    // of one below also shows that the refused call above logged no failure event.
    c.JoinRandomRoom();
    EXPECT_EQ(rec.Count("random-failed"), 1u);
    EXPECT_TRUE(c.SetOfflineMode(false));
    EXPECT_EQ(c.State(), ClientState::Disconnected);
}

TEST(NetClock, OffsetStaysWithinFiveMsUnderLatencyAndJitter) {
    // A delay of 40 ms each way gives the round trip of about 80 ms checked at the end, with up to
    // 20 ms allowed for jitter.
    World w({}, LinkConditions{0.040, 0.010, 0.0});
    // The server's time starts at its own start, far from this member's clock.
    w.clock.Set(100.0);
    // The server is built again after the clock was moved to 100, and before the member is added,
    // so that the two times differ by a large offset which the member has to find out.
    w.server = std::make_unique<Server>(*w.listener, w.clock);
    Member& m = w.Add("c");
    w.PumpUntil([&] { return m.client.ClockSynced(); });
    double worst = 0;
    // A thousand steps of 5 ms cover five simulated seconds. The first 101 steps, about half a
    // second, are left out so the estimate can settle; after that even the worst error must stay
    // under 5 ms.
    for (int i = 0; i < 1000; ++i) {
        w.Step(0.005);
        if (i > 100) worst = std::max(worst, std::abs(m.client.ServerTime() - w.server->Time()));
    }
    EXPECT_LT(worst, 0.005);
    EXPECT_NEAR(m.client.RoundTripMs(), 80.0, 20.0);
}

}  // namespace

// A member whose link drops without a leave keeps its place for the room's inactive time: it
// comes back as the same actor, with its objects and what it owned; after that time it cannot.
TEST(NetRoom, ADroppedMemberComesBackAsTheSameActorWithItsObjects) {
    World w;
    auto m = w.Room(2);
    // Only the member added next gets this host, so cutting its links leaves the two others
    // connected.
    w.network.SetClientHost("10.9.9.9");
    Member& d = w.Add("dropper");
    ASSERT_TRUE(d.client.JoinRoom("r"));
    ASSERT_TRUE(w.PumpUntil([&] { return d.client.InRoom(); }));
    const int me = d.client.LocalActor();
    int character = d.client.Instantiate("PlayerPrefab", {}, {}, 0, {}, OwnershipMode::Fixed);
    // The two objects test different rules: the character is the dropper's own and fixed, while
    // the car belongs to member 1 and is only taken over.
    int car = m[0]->client.Instantiate("Car", {}, {}, 0, {}, OwnershipMode::Takeover);
    w.Pump();
    d.client.RequestOwnership(car);
    w.Pump();
    ASSERT_EQ(m[1]->client.OwnerOf(car), me);

    w.network.CutLinksOf("10.9.9.9");
    // Both sides are waited for, because they notice the cut separately: the room marks the member
    // inactive, and its client finds its own connection lost.
    ASSERT_TRUE(w.PumpUntil([&] { return m[0]->rec.Count("player-left " + std::to_string(me) + " inactive") == 1; }));
    ASSERT_TRUE(w.PumpUntil([&] { return d.client.State() == ClientState::Disconnected; }));
    EXPECT_EQ(d.rec.cause, DisconnectCause::ConnectionLost);
    for (Member* x : m) {
        EXPECT_TRUE(x->client.KnowsView(character)) << "kept while it may come back";
        // While the driver is away the car is lent to actor 1, the master, so somebody keeps it
        // moving.
        EXPECT_EQ(x->client.OwnerOf(car), 1);
    }

    ASSERT_TRUE(d.client.CanRejoin());
    EXPECT_EQ(d.client.RejoinRoomName(), "r");
    ASSERT_TRUE(d.client.Rejoin());
    ASSERT_TRUE(w.PumpUntil([&] { return d.client.InRoom(); }));
    w.Pump();
    EXPECT_EQ(d.client.LocalActor(), me);
    EXPECT_EQ(d.client.Actors().size(), 3u);
    EXPECT_TRUE(d.client.IsMine(character));
    EXPECT_TRUE(d.client.IsMine(car)) << "what it drove comes back to it";
    for (Member* x : m) {
        // One entry is from the first join and one from the return. The actor count of 3 shows
        // that the old place was filled again.
        EXPECT_EQ(x->rec.Count("entered " + std::to_string(me)), 2u);
        EXPECT_EQ(x->client.Actors().size(), 3u) << "the same actor, not a second one";
        EXPECT_FALSE(x->client.FindActor(me)->inactive);
        EXPECT_EQ(x->client.OwnerOf(character), me);
        EXPECT_EQ(x->client.OwnerOf(car), me);
        EXPECT_TRUE(x->rec.destroys.empty());
    }
    // It plays on: its states reach the others again.
    const uint8_t rec[4] = {1, 2, 3, 4};
    // The number of states is noted first, so the wait below can only end on one sent after the
    // return.
    size_t seen = m[1]->rec.states.size();
    ASSERT_TRUE(d.client.SendState(character, rec, sizeof rec));
    ASSERT_TRUE(w.PumpUntil([&] { return m[1]->rec.states.size() > seen; }));

    // Past the inactive time the place is gone: its objects with it, and the way back is shut.
    w.network.CutLinksOf("10.9.9.9");
    ASSERT_TRUE(w.PumpUntil([&] { return d.client.State() == ClientState::Disconnected; }));
    // The line without "inactive" is a different event from the one logged at the cut: it means
    // the place is given up for good. Larger time steps get past the inactive time quickly.
    ASSERT_TRUE(w.PumpUntil([&] { return m[0]->rec.Count("player-left " + std::to_string(me)) == 1; }, 40, 1.0));
    EXPECT_FALSE(m[0]->client.KnowsView(character));
    // Rejoin still starts, since the client cannot know that its place has expired. The server's
    // refusal clears the way back but leaves the member connected to the master, where it can join
    // as a new actor.
    ASSERT_TRUE(d.client.Rejoin());
    ASSERT_TRUE(w.PumpUntil([&] { return d.rec.Count("join-failed") == 1; }));
    EXPECT_EQ(d.rec.failures.back().first, ErrorCode::NotAllowed);
    EXPECT_FALSE(d.client.CanRejoin());
    EXPECT_EQ(d.client.State(), ClientState::ConnectedToMaster);
}
