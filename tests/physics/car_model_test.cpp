// The car model on flat ground, in fixed steps: motor and gears, brakes and reverse, steering,
// hand brake and tyre marks, flip control, motorbike balance, sleeping; and its data.
#include <cmath>

#include "tests/physics/PhysicsFixture.h"

namespace tt_test {
namespace {

const std::string kData = TT_DATA_DIR;

// Loads one kind from the data directory. A failed load is recorded but does not stop the test, so
// the caller then goes on with whatever is in `t`; only the first error is printed.
CarTuning Kind(const std::string& kind) {
    CarTuning t;
    std::vector<std::string> errors;
    EXPECT_TRUE(LoadCarTuning(kData, kind, t, errors)) << kind << ": " << (errors.empty() ? "" : errors.front());
    return t;
}

class CarTest : public PhysicsTest {
protected:
    // Sixteen tiles laid end to end cover z from -1000 to 5400, which leaves room for the long top
    // speed runs. Each is 1 m thick and centred at y = -0.5, so the road surface is y = 0.
    void SetUp() override {
        // A road of tiles: rays against one box kilometres across miss it.
        for (int i = -2; i < 14; ++i) StaticBox({0, -0.5f, i * 400.0f}, {400, 1, 400}, "Ground");
    }

    // The default height is above the road, so the car drops first; tests that drive let it settle
    // for a moment before giving input. The context owns the object, and a test that reuses the
    // same spot must destroy the old car first.
    CarModel* Spawn(const std::string& kind, Vector3 at = {0, 1.2f, 0}, Quaternion rot = Quaternion::identity()) {
        GameObject* go = ctx.CreateGameObject(kind);
        go->transform().SetPosition(at);
        go->transform().SetRotation(rot);
        return CarModel::Build(*go, Kind(kind));
    }
    // Seconds of fixed steps.
    void Seconds(float s) { Run(static_cast<int>(std::lround(s / kDt))); }
    // Steps until `done` or the time runs out; the seconds it took (or the limit).
    float Until(float limit, const std::function<bool()>& done) {
        // The condition is checked before each step, so one that already holds returns 0 without
        // stepping. A result equal to `limit` means time ran out, which is why callers compare
        // with less-than.
        for (float t = 0; t < limit; t += kDt) {
            if (done()) return t;
            Run(1);
        }
        return limit;
    }
    // Full throttle with steering and both brakes released. The throttle is still at 1 on return,
    // and a timeout goes unreported, so a test that depends on the speed has to check it.
    void DriveUpTo(CarModel& car, float kmh) {
        car.SetInputs(1, 0, 0, 0);
        Until(30, [&] { return car.speedKmh() >= kmh; });
    }
    // World x of the forward axis: 0 when facing down the road, positive once the car has turned
    // right.
    static float Heading(const CarModel& car) { return (car.rotation() * Vector3::forward()).x; }
    // Degrees per second about the car's own up axis, so the axis tilts along with a leaning
    // motorbike. Positive is a right turn.
    float YawRate(CarModel& car) {
        Rigidbody* rb = car.GetComponent<Rigidbody>();
        return Vector3::Dot(rb->angularVelocity(), car.rotation() * Vector3::up()) * Mathf::Rad2Deg();
    }
};

TEST(CarTuningData, EveryKindLoadsWithItsWheels) {
    const struct { const char* kind; size_t wheels; bool motorbike; } kinds[] = {
        {"sedan", 4, false}, {"pickup", 4, false}, {"sports", 4, false}, {"police", 4, false}, {"motorbike", 2, true},
    };
    for (const auto& k : kinds) {
        const CarTuning t = Kind(k.kind);
        EXPECT_EQ(t.kind, k.kind);
        EXPECT_EQ(t.wheels.size(), k.wheels) << k.kind;
        EXPECT_EQ(t.motorbike, k.motorbike) << k.kind;
    }
}

TEST(CarTuningData, BadDocumentsNameTheField) {
    // A valid pair of wheels, one of them driven, shared by the cases whose fault is elsewhere.
    // Without it they could fail over missing wheels and not over the field under test.
    const std::string wheels = R"("wheels": [{"at": [0, 0, 1], "front": true}, {"at": [0, 0, -1], "driven": true}])";
    const struct { std::string doc; const char* field; } cases[] = {
        {"[1, 2]", "document"},
        {"{" + wheels + R"(, "mass": -5})", "mass"},
        {"{" + wheels + R"(, "mass": "heavy"})", "mass"},
        {"{" + wheels + R"(, "horsepower": 300})", "horsepower"},
        {"{" + wheels + R"(, "gearRatios": [1.0, 2.0]})", "gearRatios"},
        {"{" + wheels + R"(, "torqueCurve": [[3000, 1], [1000, 0.5]]})", "torqueCurve[1]"},
        {"{" + wheels + R"(, "shiftUpRpm": 2000, "shiftDownRpm": 3000})", "shiftDownRpm"},
        {R"({"wheels": [{"at": [0, 0, 1]}]})", "no wheel is driven"},
        {R"({"wheels": [{"radius": 0.3, "driven": true}]})", "wheels[0]"},
        {R"({"mass": 900})", "a car needs wheels"},
    };
    for (const auto& c : cases) {
        CarTuning t;
        // A marker to show that nothing is written on failure. The last case has a good mass of
        // 900 but no wheels, so a parser that filled in fields as it read them would leave 900
        // here.
        t.mass = 1;
        std::vector<std::string> errors;
        EXPECT_FALSE(ParseCarTuning(c.doc, "test.json", t, errors)) << c.doc;
        ASSERT_FALSE(errors.empty()) << c.doc;
        EXPECT_NE(errors.front().find(c.field), std::string::npos) << errors.front();
        EXPECT_EQ(t.mass, 1) << "a bad document leaves the tuning alone: " << c.doc;
    }
    // A kind is a plain name, never a path.
    for (const char* kind : {"../looks/weapons", "", "sedan/../../x", "Sedan"}) {
        CarTuning t;
        std::vector<std::string> errors;
        // A capital letter breaks the rule as well: "Sedan" has to fail with an error and not fall
        // back to "sedan".
        EXPECT_FALSE(LoadCarTuning(kData, kind, t, errors)) << kind;
        EXPECT_FALSE(errors.empty()) << kind;
    }
}

TEST_F(CarTest, ReachesItsTopSpeedThroughTheGears) {
    for (const char* kind : {"sedan", "pickup", "sports", "police", "motorbike"}) {
        SCOPED_TRACE(kind);
        CarModel* car = Spawn(kind);
        Seconds(1);
        car->SetThrottle(1);
        int highest = 1, shifts = 0, last = car->gear();
        float maxRpm = 0;
        for (int i = 0; i < 2500; ++i) {
            Run(1);
            if (car->gear() != last) {
                // Under steady full throttle the gearbox may neither skip a gear nor drop back, so
                // hunting between two gears at a shift point fails here.
                EXPECT_EQ(car->gear(), last + 1) << "one gear at a time, up only";
                ++shifts;
                last = car->gear();
            }
            highest = std::max(highest, car->gear());
            maxRpm = std::max(maxRpm, car->rpm());
        }
        const float top = car->tuning().topSpeedKmh;
        // For a top speed of 200 km/h the accepted band is 186 to 204, so the limit must be both
        // reachable and held.
        EXPECT_GT(car->speedKmh(), 0.93f * top);
        EXPECT_LT(car->speedKmh(), 1.02f * top);
        // The car may settle in the last gear or the one below it: with five ratios, fourth is
        // enough.
        EXPECT_GE(highest, static_cast<int>(car->tuning().gearRatios.size()) - 1);
        EXPECT_GE(shifts, 3);
        EXPECT_LE(maxRpm, car->tuning().redlineRpm);
        // Sideways drift may be at most 1% of the distance covered, 10 m in a kilometre.
        EXPECT_LT(std::fabs(car->position().x), 0.01f * car->position().z) << "straight ahead";
        EXPECT_FALSE(car->tilted());
        // The next kind spawns at the same spot. Destruction takes effect at the end of the frame,
        // so one step is run to clear the place.
        ctx.Destroy(&car->gameObject());
        Run(1);
    }
}

TEST_F(CarTest, BrakesToAStopWithinADistance) {
    CarModel* car = Spawn("sedan");
    Seconds(0.5f);
    DriveUpTo(*car, 100);
    // `DriveUpTo` gives up silently after 30 s, and a braking distance from a lower speed would
    // mean nothing.
    ASSERT_GE(car->speedKmh(), 100);
    const float z0 = car->position().z;
    car->SetInputs(0, 0, 1, 0);
    // Waits for almost zero and not for a full stop, because a brake held at standstill goes on
    // into reverse and would shorten the measured distance.
    const float took = Until(10, [&] { return car->speed() < 0.3f; });
    const float distance = car->position().z - z0;
    // v^2 / 2a for about 1 g: 39 m; a brake that barely works or one that stops dead are both wrong.
    EXPECT_GT(distance, 25);
    EXPECT_LT(distance, 50);
    // 100 km/h is 27.8 m/s, so about 1 g takes 2.8 s. If the car never stops, `Until` returns 10
    // and this fails too.
    EXPECT_LT(took, 5);
    EXPECT_FALSE(car->tilted());
}

TEST_F(CarTest, HoldingTheBrakeAtAStandstillReversesAndThrottleGoesForwardAgain) {
    CarModel* car = Spawn("sedan");
    Seconds(1);
    car->SetInputs(0, 0, 1, 0);
    Seconds(4);
    EXPECT_TRUE(car->reversing());
    EXPECT_EQ(car->gear(), -1);
    EXPECT_LT(car->speed(), -3);
    // Speed is signed and negative in reverse, so this is the upper limit on backing up, with 3%
    // to spare.
    EXPECT_GT(car->speedKmh(), -car->tuning().reverseTopSpeedKmh * 1.03f);
    EXPECT_LT(car->position().z, -5);
    // The throttle now brakes the backward roll, then drives forward in first.
    car->SetInputs(1, 0, 0, 0);
    Seconds(4);
    EXPECT_EQ(car->gear() > 0, true);
    EXPECT_GT(car->speed(), 3);
    // Negative throttle works like the brake pedal.
    CarModel* other = Spawn("sedan", {10, 1.2f, 0});
    // The first car is still under throttle, so this one stands 10 m to the side, out of its way.
    Seconds(1);
    other->SetThrottle(-1);
    Seconds(3);
    EXPECT_TRUE(other->reversing());
    EXPECT_LT(other->speed(), -2);
}

TEST_F(CarTest, SteeringLockShrinksWithSpeedAndRightTurnsRight) {
    CarModel* car = Spawn("sedan");
    Seconds(1);
    car->SetSteer(1);
    // The wheels turn at a limited rate, so they need time to reach full lock before the angle is
    // read.
    Seconds(0.5f);
    const float standstill = car->wheelSteer(0);
    EXPECT_NEAR(standstill, car->tuning().steerLock, 0.5f);
    EXPECT_EQ(car->wheelSteer(2), 0) << "rear wheels do not steer";
    car->SetSteer(0);
    DriveUpTo(*car, 100);
    car->SetSteer(1);
    Seconds(0.5f);
    const float fast = car->wheelSteer(0);
    EXPECT_LT(fast, 0.5f * standstill);
    // The lock narrows towards `steerLockAtSpeed` but must not go below it; the half degree is
    // tolerance.
    EXPECT_GT(fast, car->tuning().steerLockAtSpeed - 0.5f);
    EXPECT_GT(YawRate(*car), 0) << "turning right";
    EXPECT_GT(Heading(*car), 0.05f);
    // The wheels move at a limited rate.
    car->SetSteer(-1);
    Run(1);
    // One step may move the wheel by at most the rate times the step length, even though the input
    // jumped from full right to full left.
    EXPECT_GT(car->wheelSteer(0), fast - car->tuning().steerRate * kDt - 0.01f);
}

TEST_F(CarTest, HandBrakeSlidesTheRearAndLeavesTyreMarks) {
    float yaw[2] = {0, 0};
    // Two runs with the same speed and steering, without and then with the hand brake. The first
    // car stays in the world, so the lanes are 60 m apart.
    for (int hand = 0; hand < 2; ++hand) {
        CarModel* car = Spawn("sedan", {hand * 60.0f, 1.2f, 0});
        Seconds(0.5f);
        DriveUpTo(*car, 60);
        car->SetInputs(0, 0.4f, 0, static_cast<float>(hand));
        float peak = 0, screech = 0;
        for (int i = 0; i < 40; ++i) {
            Run(1);
            peak = std::max(peak, std::fabs(YawRate(*car)));
            screech = std::max(screech, car->screech());
        }
        yaw[hand] = peak;
        if (hand == 1) {
            EXPECT_GT(screech, 0.2f);
            // On the sedan wheels 2 and 3 are the rear pair, the ones the hand brake locks.
            for (int w = 2; w < 4; ++w) {
                const auto& marks = car->skidMarks(w);
                ASSERT_GE(marks.size(), 3u) << "rear wheel " << w;
                EXPECT_TRUE(marks.front().startsStrip);
                EXPECT_NEAR(marks.front().position.y, 0.02f, 0.05f) << "on the ground";
                EXPECT_GT(marks.back().intensity, 0);
                EXPECT_GT(Vector3::Distance(marks.front().position, marks.back().position), 1.0f) << "a strip, not a dot";
            }
            // The two rear wheels have at least three points each by now, so the car's total has
            // to be above six.
            EXPECT_GT(car->skidPointsAdded(), 6u);
            // Locked rear wheels do not turn.
            const float spin = car->wheelSpin(2);
            Run(5);
            // An exact comparison on purpose: a locked wheel must not creep at all in five steps.
            EXPECT_EQ(car->wheelSpin(2), spin);
        } else {
            EXPECT_LT(screech, 0.2f) << "a gentle turn does not screech";
        }
    }
    EXPECT_GT(yaw[1], 1.3f * yaw[0]) << "without " << yaw[0] << " with " << yaw[1];
}

TEST_F(CarTest, ACarOnItsRoofOrSideRightsItself) {
    const struct { const char* name; Vector3 euler; bool request; } cases[] = {
        {"roof, by itself", {0, 30, 180}, false},
        {"roof, on request", {0, 0, 180}, true},
        {"on its side against a wall, by itself", {0, 0, 90}, false},
    };
    float x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CarModel* car = Spawn("sedan", {x, 1.5f, 0}, Quaternion::Euler(c.euler));
        // A car on its side tips back onto its wheels by itself unless something holds it there.
        if (c.euler.z == 90) StaticBox({x - 1.4f, 1, 0}, {0.4f, 2, 6}, "Wall");
        // Cars and wall stay where they are, so each case gets its own place 20 m further along.
        x += 20;
        Seconds(0.8f);  // lands
        EXPECT_TRUE(car->tilted());
        if (c.request) car->RequestFlip();
        // On request it comes up before the delay would have done it.
        Seconds(c.request ? 0.4f : 4.0f);
        EXPECT_FALSE(car->tilted());
        // An up component of 0.95 allows about 18 degrees of tilt. The wheel check below then
        // makes sure the car has landed and is not still in the air.
        EXPECT_GT((car->rotation() * Vector3::up()).y, 0.95f);
        RaycastVehicle* v = car->GetComponent<RaycastVehicle>();
        for (int w = 0; w < v->wheelCount(); ++w) EXPECT_TRUE(v->wheelState(w).grounded) << w;
        // Only the first case starts with a yaw. Its 30 degrees give a forward x of 0.5, and 0.35
        // to 0.65 passes.
        if (c.euler.y != 0) {
            EXPECT_NEAR((car->rotation() * Vector3::forward()).x, std::sin(30 * Mathf::Deg2Rad()), 0.15f) << "keeps its heading";
        }
    }
    // Switched off, it stays where it fell unless asked.
    CarModel* car = Spawn("sedan", {x, 1.5f, 0}, Quaternion::Euler(0, 0, 180));
    car->parts.flipControl = false;
    // The same four seconds in which the cars above righted themselves.
    Seconds(4);
    EXPECT_TRUE(car->tilted());
}

TEST_F(CarTest, MotorbikeStaysUprightAndLeansIntoTurns) {
    CarModel* bike = Spawn("motorbike");
    Seconds(2);
    EXPECT_LT(std::fabs(bike->lean()), 3) << "stands up at rest";
    DriveUpTo(*bike, 40);
    bike->SetThrottle(0.3f);
    float worst = 0;
    for (int i = 0; i < 150; ++i) {
        Run(1);
        worst = std::max(worst, std::fabs(bike->lean()));
    }
    EXPECT_LT(worst, 3) << "straight ahead";
    bike->SetSteer(0.6f);
    float leanSum = 0, minLean = 90, turned = 0;
    for (int i = 0; i < 200; ++i) {
        Run(1);
        // Adds up the yaw rate over time, giving the angle turned in degrees; a plain heading
        // could not tell a turn past 180 from a smaller one to the left.
        turned += YawRate(*bike) * kDt;
        EXPECT_FALSE(bike->tilted());
        // The first steps are left out because the bike is still tipping from upright into the
        // turn, which would spoil both the average and the minimum.
        if (i > 50) {
            leanSum += bike->lean();
            minLean = std::min(minLean, bike->lean());
        }
    }
    EXPECT_GT(leanSum / 150, 5) << "leans right in a right turn";
    EXPECT_GT(minLean, 0);
    EXPECT_LT(bike->lean(), bike->tuning().leanMax + 5);
    EXPECT_GT(turned, 180) << "round to the right";
    EXPECT_GT(bike->position().x, 5);
    EXPECT_GT(bike->speedKmh(), 15);
}

TEST_F(CarTest, AStillCarSleepsAndWakesOnInput) {
    for (const char* kind : {"sedan", "motorbike"}) {
        SCOPED_TRACE(kind);
        CarModel* car = Spawn(kind);
        EXPECT_LT(Until(6, [&] { return car->asleep(); }), 6) << "no input, no motion: asleep";
        const Vector3 parked = car->position();
        Seconds(1);
        EXPECT_TRUE(car->asleep());
        // Exact equality, since a sleeping body must not drift even slightly.
        EXPECT_EQ(car->position(), parked);
        car->SetThrottle(1);
        Run(2);
        EXPECT_FALSE(car->asleep());
        Seconds(1);
        EXPECT_GT(car->position().z, parked.z + 0.5f);
        ctx.Destroy(&car->gameObject());
        Run(1);
    }
}

TEST_F(CarTest, InputsAreClampedAndNonFiniteOnesDropped) {
    CarModel* car = Spawn("sedan");
    // Nothing is stepped here, so the setters must clamp at once. Throttle and steering run from
    // -1 to 1, both brakes from 0 to 1, so the hand brake's -1 becomes 0.
    car->SetInputs(2, -3, 5, -1);
    EXPECT_EQ(car->throttle(), 1);
    EXPECT_EQ(car->steer(), -1);
    EXPECT_EQ(car->brake(), 1);
    EXPECT_EQ(car->handBrake(), 0);
    // Bad values must leave the earlier ones in place and not be clamped. Clamping would turn the
    // steering's infinity into 1 and the brake's negative infinity into 0, but -1 and 1 have to
    // remain.
    car->SetInputs(NAN, INFINITY, -INFINITY, NAN);
    EXPECT_EQ(car->throttle(), 1);
    EXPECT_EQ(car->steer(), -1);
    EXPECT_EQ(car->brake(), 1);
    EXPECT_EQ(car->handBrake(), 0);
}

}  // namespace
}  // namespace tt_test
