// The cars' sounds: the motor's pitch over the rpm, the screech's volume, and on two members the
// parked car's silence, the driven car's motor on the owner and on the copy, and a hard hit.
#include <cmath>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CarModel.h"
#include "engine/physics/CarTuning.h"
#include "engine/physics/Collider.h"
#include "game/character/CharacterSeat.h"
#include "game/content/VehicleTemplates.h"
#include "game/vehicles/CarController.h"
#include "game/vehicles/CarSounds.h"
#include "game/weapons/WeaponsPoolManager.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using engine::Vector3;
using gametest::Member;
using gametest::RoomTest;

namespace {

// Walks from idle to redline in steps of 100 rpm. The pitch has to rise each time, but never by
// more than the time before, so the curve flattens towards the top. The 1e-4 allows for rounding,
// and the huge first lastStep lets the first rise pass.
TEST(CarSoundCurves, EnginePitchRisesSmoothlyWithRpmAndStaysWithinItsBounds) {
    const float idle = 900, redline = 6500;
    EXPECT_FLOAT_EQ(EnginePitch(idle, idle, redline), CarSounds::kIdlePitch);
    EXPECT_FLOAT_EQ(EnginePitch(redline, idle, redline), CarSounds::kRedlinePitch);
    float last = 0, lastStep = 1e9f;
    for (float rpm = idle; rpm <= redline; rpm += 100) {
        const float p = EnginePitch(rpm, idle, redline);
        if (rpm > idle) {
            EXPECT_GT(p, last) << rpm;
            EXPECT_LE(p - last, lastStep + 1e-4f) << "no kink upward at " << rpm;
            lastStep = p - last;
        }
        last = p;
    }
    struct Case { float rpm, idle, redline, want; };
    // Values outside the range are held at its ends: 20000 gives the redline pitch. NAN and
    // INFINITY are not taken as high revs but fall back to idle. With idle equal to redline there
    // is no range to divide by, so that case gives idle too.
    const Case outside[] = {
        {0, idle, redline, CarSounds::kIdlePitch},
        {-500, idle, redline, CarSounds::kIdlePitch},
        {20000, idle, redline, CarSounds::kRedlinePitch},
        {NAN, idle, redline, CarSounds::kIdlePitch},
        {INFINITY, idle, redline, CarSounds::kIdlePitch},
        {3000, 5000, 5000, CarSounds::kIdlePitch},  // a broken tuning
    };
    for (const Case& c : outside) EXPECT_FLOAT_EQ(EnginePitch(c.rpm, c.idle, c.redline), c.want) << c.rpm;
}

// Sweeps the speed upwards and counts how often the rpm falls. In a gear it climbs, and a change
// up drops it, so the falls count the shifts. Both ends are checked at each speed: never below
// idle, never above the redline.
TEST(CarSoundCurves, TheGuessedRpmClimbsInEachGearAndDropsAtEveryShift) {
    const engine::CarTuning t;  // the default tuning: five gears
    EXPECT_FLOAT_EQ(GuessRpm(t, 0), t.idleRpm);
    EXPECT_FLOAT_EQ(GuessRpm(t, NAN), t.idleRpm);
    EXPECT_FLOAT_EQ(GuessRpm(t, 8), GuessRpm(t, -8)) << "reversing revs the same";
    int drops = 0;
    float last = GuessRpm(t, 0);
    for (float v = 0.25f; v < 100; v += 0.25f) {
        const float rpm = GuessRpm(t, v);
        EXPECT_GE(rpm, t.idleRpm);
        EXPECT_LE(rpm, t.redlineRpm);
        // A fall of up to 1 rpm is taken as rounding, not as a shift.
        if (rpm < last - 1) ++drops;
        last = rpm;
    }
    // Five gears have four changes between them, so four drops.
    EXPECT_EQ(drops, static_cast<int>(t.gearRatios.size()) - 1) << "one drop per change up";
    EXPECT_FLOAT_EQ(last, t.redlineRpm) << "past every gear it holds at the limit";
}

TEST(CarSoundCurves, ScreechVolumeFollowsTheAmount) {
    EXPECT_EQ(ScreechVolume(0), 0);
    EXPECT_EQ(ScreechVolume(CarSounds::kScreechFloor), 0) << "a faint slide is quiet";
    EXPECT_EQ(ScreechVolume(NAN), 0);
    EXPECT_FLOAT_EQ(ScreechVolume(1), CarSounds::kScreechMaxVolume);
    EXPECT_FLOAT_EQ(ScreechVolume(3), CarSounds::kScreechMaxVolume);
    float last = 0;
    // Since last starts at 0, the volume at 0.1 must already be above silence, so kScreechFloor
    // has to stay below 0.1.
    for (float a = 0.1f; a <= 1.0f; a += 0.1f) {
        EXPECT_GT(ScreechVolume(a), last) << a;
        last = ScreechVolume(a);
    }
}

// Fixture for car sounds on two members, each with its own audio system. Sounds are read from the
// CarSounds on a member's own copy of the car, so owner and copy can be compared.
class CarSoundRoomTest : public RoomTest {
protected:
    void TwoMembers() {
        a = &Join(GameMode::Sandbox, MapID::Empty);
        b = &Join(GameMode::Sandbox, MapID::Empty);
        ASSERT_TRUE(AllSeeEachOther());
        // The car sounds' clips only: the whole table takes longer to make than the test runs.
        engine::ClipTableResult table = engine::LoadClipTable(std::string(TT_DATA_DIR) + "/sounds/clips.json");
        ASSERT_TRUE(table.ok());
        // Picks out of the table just the recipes whose name is one of the four clips the cars
        // use.
        std::vector<engine::SynthRecipe> wanted;
        for (const engine::SynthRecipe& r : table.recipes)
            for (const char* name : {CarSounds::kCarEngineClip, CarSounds::kMotoEngineClip, CarSounds::kScreechClip,
                                     CarSounds::kHitClip})
                if (r.name == name) wanted.push_back(r);
        // Catches a clip that is missing from the table or listed twice, before a car without its
        // sound makes a later check fail.
        ASSERT_EQ(wanted.size(), 4u);
        for (auto& m : members) {
            // Each member gets its own clips, and they have to be there before the first car is
            // spawned and looks for its motor.
            engine::AddSynthesized(engine::AudioSystem::Of(m->ctx).clips(), wanted);
            m->In([&] { return m->ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>(); });
        }
        Steps(50);
    }
    // Creates the vehicle on m and waits until both members have it. The extra step lets each copy
    // start before its CarSounds is read.
    int Spawn(Member& m, const char* kind, Vector3 at = {0, 0.8f, -10}) {
        const int id = m.In([&] {
            engine::GameObject* go = m.net->Instantiate(VehicleTemplateName(kind), at, engine::Quaternion::identity());
            return go ? go->GetComponent<engine::NetworkView>()->viewID() : 0;
        });
        EXPECT_NE(id, 0);
        EXPECT_TRUE(PumpUntil([&] { return car(*a, id) && car(*b, id); }));
        Step();
        return id;
    }
    CarController* car(Member& m, int id) {
        engine::NetworkView* v = m.net->FindView(id);
        return v ? v->GetComponent<CarController>() : nullptr;
    }
    CarSounds* sounds(Member& m, int id) { return car(m, id)->GetComponent<CarSounds>(); }
    // A car counts as heard when any one of three is true: the motor's state, the motor's source
    // or the tyres' source. Silence therefore needs all of them off.
    bool Heard(Member& m, int id) {
        return m.In([&] {
            CarSounds* s = sounds(m, id);
            return s->engineRunning() || s->engineAudioSource->isPlaying() || s->tyres->isPlaying();
        });
    }
    bool Enter(Member& m, int id) {
        return m.In([&] {
            CharacterSeat* seat = m.ours()->Seat();
            seat->SetTriggeredCar(car(m, id));
            return seat->OnEnterCar();
        });
    }
    void Drive(Member& m, int id, float accel, float brake = 0, float steer = 0, float ebrake = 0) {
        m.In([&] {
            car(m, id)->SetInputs(accel, brake, steer, ebrake);
            return 0;
        });
    }

    Member* a = nullptr;
    Member* b = nullptr;
};

TEST_F(CarSoundRoomTest, AParkedSleepingCarIsSilentOnEveryMemberAndAMotorbikeHasItsOwnMotor) {
    TwoMembers();
    const int sedan = Spawn(*a, "sedan");
    const int bike = Spawn(*a, "motorbike", {6, 0.8f, -10});
    EXPECT_NE(sounds(*a, sedan)->engineClip, nullptr);
    EXPECT_NE(sounds(*a, bike)->engineClip, nullptr);
    // Compared within one member, because each member made its own clips and pointers from two
    // members would differ anyway.
    EXPECT_NE(sounds(*a, sedan)->engineClip, sounds(*a, bike)->engineClip);
    EXPECT_NE(sounds(*b, sedan)->engineClip, sounds(*b, bike)->engineClip);
    // Only the copy is asked here. The owner's car is still awake until its timer runs out, so its
    // silence is checked after that.
    EXPECT_FALSE(Heard(*b, sedan)) << "nobody drives the copy and it stands";
    ASSERT_TRUE(PumpUntil([&] { return car(*a, sedan)->asleep() && car(*a, bike)->asleep(); }, 300));
    // Gives the sounds a moment to follow once the cars have gone to sleep.
    Steps(2);
    for (Member* m : {a, b})
        for (int id : {sedan, bike}) EXPECT_FALSE(Heard(*m, id)) << "member " << (m == a ? "a" : "b") << " car " << id;
}

TEST_F(CarSoundRoomTest, TheDriversMotorRevsWithTheThrottleAndTheRemoteCopysMotorRunsWhileItMoves) {
    TwoMembers();
    const int id = Spawn(*a, "sedan");
    // Starts from a sleeping car, so that a running motor below can only come from the driver
    // getting in.
    ASSERT_TRUE(PumpUntil([&] { return car(*a, id)->asleep(); }, 300));
    ASSERT_TRUE(Enter(*a, id));
    Steps(10);
    CarSounds* mine = sounds(*a, id);
    CarSounds* copy = sounds(*b, id);
    const float idle = car(*a, id)->vp->tuning().idleRpm;
    EXPECT_TRUE(mine->engineRunning()) << "getting in starts the motor";
    EXPECT_TRUE(a->In([&] { return mine->engineAudioSource->isPlaying(); }));
    // Pitch and volume at idle, kept as the base for the full throttle checks.
    const float idlePitch = mine->engineAudioSource->pitch;
    const float idleVolume = mine->engineAudioSource->volume;

    Drive(*a, id, 1);
    float highestCopyRpm = 0;
    bool copyRanThroughout = true;
    for (int i = 0; i < 100; ++i) {
        Step();
        // Skips the first steps, in which the copy still stands because it shows the car with a
        // delay.
        if (i > 30) {
            // Keeps the highest value, because the rpm drops at every change up and the last
            // reading might fall just after one.
            highestCopyRpm = std::max(highestCopyRpm, copy->rpm());
            copyRanThroughout = copyRanThroughout && copy->engineRunning() &&
                                b->In([&] { return copy->engineAudioSource->isPlaying(); });
        }
    }
    EXPECT_GT(mine->rpm(), idle + 500);
    EXPECT_GT(mine->engineAudioSource->pitch, idlePitch);
    EXPECT_LE(mine->engineAudioSource->pitch, CarSounds::kRedlinePitch);
    EXPECT_GT(mine->engineAudioSource->volume, idleVolume) << "full throttle is louder";
    EXPECT_TRUE(copyRanThroughout) << "the copy's motor runs while it moves";
    EXPECT_GT(highestCopyRpm, idle + 500) << "the copy revs from the streamed speed";
    // The copy's load is worked out from the way its speed grows, so a car gaining speed must read
    // above half.
    EXPECT_GT(copy->load(), 0.5f) << "gaining speed reads as throttle";
    EXPECT_EQ(mine->hits(), 0) << "driving on flat ground is no crash";
    EXPECT_EQ(copy->hits(), 0);

    // Hard into a wall that both members have: one thud on each.
    for (Member* m : {a, b})
        m->In([&] {
            engine::GameObject* wall = m->ctx.CreateGameObject("Wall");
            const Vector3 fwd = car(*m, id)->transform().forward();
            // On both members the wall is placed from a's car, not from the local copy, which
            // trails behind. Each side thus has the wall in nearly the same place, 14 ahead.
            wall->transform().SetPosition(car(*a, id)->transform().position() + fwd * 14 + Vector3{0, 1, 0});
            wall->transform().SetRotation(car(*a, id)->transform().rotation());
            return wall->AddComponent<engine::BoxCollider>(Vector3{20, 4, 1});
        });
    ASSERT_TRUE(PumpUntil([&] { return mine->hits() > 0; }, 200)) << "speed " << car(*a, id)->CurrentSpeed();
    // The copy reaches the wall later than the owner. The extra steps give it time to do so, and
    // would also show a second thud from one impact.
    Steps(30);
    EXPECT_EQ(mine->hits(), 1);
    EXPECT_EQ(copy->hits(), 1) << "the copy hears it from the motion it shows";
}

}  // namespace
