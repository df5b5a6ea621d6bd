/*
 * Simulates driving by turning held inputs into steering, engine force, brake and friction for
 * each ray-cast wheel, and into forces and spin changes on the rigid body. Build adds the
 * collider, body and wheels before the model, and Setup sizes the wheel list to the tuning; a step
 * runs only while both wheel counts agree. FixedUpdate then goes through steering, drive with its
 * gearbox, assists, tyres and flip control in that order. Later stages read what earlier ones
 * leave: the steer angle feeds yaw damping, motorbike balance and the rolling direction of the
 * tyres.
 */
#include "engine/physics/CarModel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/Vehicle.h"

namespace engine {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kTwoPi = 6.2831853f;
// Below these the car counts as standing still, and the assists leave it alone so it can sleep.
constexpr float kStillSpeed = 0.3f;
constexpr float kStillTurn = 0.2f;
// Drive that reaches the wheels; the rest is lost in the drivetrain.
constexpr float kDrivetrain = 0.85f;
// Tyre marks: the spacing of points along a strip.
constexpr float kMarkSpacing = 0.3f;

// NaN and infinity give the fallback. The setters pass the current input as that fallback, so a
// bad value changes nothing, while a throttle of 3 becomes 1.
float Clean(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

}  // namespace

CarModel* CarModel::Build(GameObject& go, const CarTuning& t) {
    go.AddComponent<BoxCollider>(t.hullSize);
    auto* rb = go.AddComponent<Rigidbody>();
    rb->SetMass(t.mass);
    // A centre of mass below the chassis origin makes the car harder to roll over.
    rb->SetCenterOfMass({0, -t.centerOfMassDrop, 0});
    auto* v = go.AddComponent<RaycastVehicle>();
    for (const CarWheelTuning& w : t.wheels) {
        WheelSettings s;
        s.position = w.position;
        s.radius = w.radius;
        s.front = w.front;
        s.suspensionRestLength = t.suspensionRestLength;
        s.maxSuspensionTravel = t.suspensionTravel;
        s.stiffness = t.springStiffness;
        s.compressionDamping = t.compressionDamping;
        s.relaxationDamping = t.relaxationDamping;
        s.frictionSlip = w.front ? t.frontGrip : t.rearGrip;
        s.rollInfluence = t.rollInfluence;
        // Room for landings: several times the car's weight on one wheel.
        s.maxSuspensionForce = t.mass * kGravity * 4;
        // Wheels go in by tuning order, because the code below uses one index for the vehicle's
        // wheels, tuning_.wheels and wheels_.
        v->AddWheel(s);
    }
    auto* model = go.AddComponent<CarModel>();
    model->Setup(t);
    return model;
}

void CarModel::Awake() {
    // Covers a model whose wheels have not been set up yet: it starts from the tuning it already
    // holds.
    if (wheels_.empty()) Setup(tuning_);
}

// Starts over in first gear at idle with fresh wheels, which also drops their tyre marks. Inputs,
// steer angle and the count of added points are kept.
void CarModel::Setup(const CarTuning& t) {
    tuning_ = t;
    wheels_.assign(t.wheels.size(), Wheel{});
    gear_ = 1;
    rpm_ = t.idleRpm;
}

void CarModel::SetInputs(float throttle, float steer, float brake, float handBrake) {
    SetThrottle(throttle);
    SetSteer(steer);
    SetBrake(brake);
    SetHandBrake(handBrake);
}
void CarModel::SetThrottle(float v) { throttle_ = Clean(v, -1, 1, throttle_); }
void CarModel::SetSteer(float v) { steer_ = Clean(v, -1, 1, steer_); }
void CarModel::SetBrake(float v) { brake_ = Clean(v, 0, 1, brake_); }
void CarModel::SetHandBrake(float v) { handBrake_ = Clean(v, 0, 1, handBrake_); }

float CarModel::speed() const {
    Rigidbody* rb = GetComponent<Rigidbody>();
    // Only the part of the velocity along the chassis counts, so a car sliding straight sideways
    // reads 0 here while speedSqr does not.
    return rb ? Vector3::Dot(rb->velocity(), rb->rotation() * Vector3::forward()) : 0.0f;
}

float CarModel::speedSqr() const {
    Rigidbody* rb = GetComponent<Rigidbody>();
    return rb ? rb->velocity().sqrMagnitude() : 0.0f;
}

bool CarModel::asleep() const {
    Rigidbody* rb = GetComponent<Rigidbody>();
    return rb && rb->IsSleeping();
}

// The dot product is the cosine of the angle between the chassis' up and world up, so 0.4 means
// tilted beyond about 66 degrees.
bool CarModel::tilted() const { return Vector3::Dot(rotation() * Vector3::up(), Vector3::up()) < 0.4f; }

float CarModel::lean() const {
    const Vector3 right = rotation() * Vector3::right();
    // Leaning right dips the right axis: a right.y of -0.5 gives 30 degrees. The clamp keeps
    // rounding from pushing asin out of its domain. A car flat on its roof also reads near 0, so
    // use tilted() to tell that apart.
    return std::asin(std::clamp(-right.y, -1.0f, 1.0f)) * Mathf::Rad2Deg();
}

Vector3 CarModel::position() const {
    Rigidbody* rb = GetComponent<Rigidbody>();
    return rb ? rb->position() : transform().position();
}

Quaternion CarModel::rotation() const {
    Rigidbody* rb = GetComponent<Rigidbody>();
    return rb ? rb->rotation() : transform().rotation();
}

float CarModel::wheelSpin(int w) const { return (w >= 0 && w < wheelCount()) ? wheels_[static_cast<size_t>(w)].spin : 0.0f; }
float CarModel::wheelSteer(int w) const { return (w >= 0 && w < wheelCount()) ? wheels_[static_cast<size_t>(w)].steer : 0.0f; }
bool CarModel::wheelSliding(int w) const { return w >= 0 && w < wheelCount() && wheels_[static_cast<size_t>(w)].sliding; }

Vector3 CarModel::wheelCentre(int w) const {
    RaycastVehicle* v = GetComponent<RaycastVehicle>();
    if (v && w >= 0 && w < v->wheelCount()) {
        WheelState s = v->wheelState(w);
        // A position of exactly zero on a wheel in the air is taken as not computed yet, and the
        // mounting point from the tuning is used instead.
        if (s.position.sqrMagnitude() > 0 || s.grounded) return s.position;
    }
    if (w < 0 || w >= wheelCount()) return position();
    return position() + rotation() * tuning_.wheels[static_cast<size_t>(w)].position;
}

const std::deque<SkidPoint>& CarModel::skidMarks(int w) const {
    // The result is a reference, so a bad index needs an empty list that lives as long as the
    // model.
    if (w < 0 || w >= wheelCount()) return noMarks_;
    return wheels_[static_cast<size_t>(w)].marks;
}

// Interpolates between curve points, which must be in rising rpm order. With points (2000, 0.6)
// and (4000, 1.0), 3000 rpm gives 0.8 of maxTorque. Outside the curve the nearest end point holds,
// and an empty curve means full torque everywhere.
float CarModel::Torque(float rpm) const {
    const auto& c = tuning_.torqueCurve;
    if (c.empty()) return tuning_.maxTorque;
    if (rpm <= c.front().first) return tuning_.maxTorque * c.front().second;
    for (size_t i = 1; i < c.size(); ++i) {
        if (rpm <= c[i].first) {
            const float t = (rpm - c[i - 1].first) / (c[i].first - c[i - 1].first);
            return tuning_.maxTorque * Mathf::Lerp(c[i - 1].second, c[i].second, t);
        }
    }
    return tuning_.maxTorque * c.back().second;
}

void CarModel::FixedUpdate() {
    Rigidbody* rb = GetComponent<Rigidbody>();
    RaycastVehicle* v = GetComponent<RaycastVehicle>();
    // With differing wheel counts the shared index would run past one of the lists, so the whole
    // step is skipped.
    if (!rb || !v || rb->isKinematic() || v->wheelCount() != wheelCount()) return;
    const float dt = context().time().deltaTime;
    if (dt <= 0) return;
    // Must come before the sleep test, or a sleeping car would ignore its pedals and a flip
    // request.
    if (anyInput() || flipRequested_) rb->WakeUp();
    if (rb->IsSleeping()) {
        // Nothing moves: the wheels keep their pose, the screech is silent.
        screech_ = 0;
        for (Wheel& w : wheels_) w.sliding = false;
        return;
    }
    Steer(*v, dt);
    Drive(*v, dt);
    if (parts.assist) {
        Assist(*rb, *v, dt);
        if (tuning_.motorbike) Balance(*rb, dt);
    }
    Tyres(*rb, *v, dt);
    FlipControl(*rb, dt);
}

void CarModel::Steer(RaycastVehicle& v, float dt) {
    // With steering switched off the wheels keep their last angle; they do not return to centre.
    if (!parts.steering) return;
    const float kmh = std::fabs(speedKmh());
    // The lock narrows with speed: from 35 degrees at rest to 10 at a steerFadeKmh of 100, it is
    // 22.5 at 50 km/h.
    const float lock = Mathf::Lerp(tuning_.steerLock, tuning_.steerLockAtSpeed, kmh / tuning_.steerFadeKmh);
    // The angle changes by at most steerRate * dt in a step, so an input jumping from 0 to 1 still
    // turns the wheels gradually.
    steerAngle_ = Mathf::MoveTowards(steerAngle_, steer_ * lock, tuning_.steerRate * dt);
    // A lock narrowed by speed pulls a wheel already turned further back in at once.
    steerAngle_ = std::clamp(steerAngle_, -lock, lock);
    for (int i = 0; i < wheelCount(); ++i) {
        const bool front = tuning_.wheels[static_cast<size_t>(i)].front;
        wheels_[static_cast<size_t>(i)].steer = front ? steerAngle_ : 0.0f;
        v.SetSteering(i, wheels_[static_cast<size_t>(i)].steer);
    }
}

void CarModel::Gearbox(float forwardInput, float backInput, float dt) {
    const float kmh = speedKmh();
    const int top = static_cast<int>(tuning_.gearRatios.size());
    // Reverse is a gear like the others, entered by holding the brake (or throttle below 0) at a
    // near standstill, and left the same way with the throttle.
    if (gear_ > 0 && backInput > 0 && forwardInput == 0 && kmh < tuning_.reverseBelowKmh) {
        gear_ = -1;
        // Drops any shift in progress, so reverse can drive at once.
        shiftLeft_ = 0;
        return;
    }
    if (gear_ < 0) {
        if (forwardInput > 0 && kmh > -tuning_.reverseBelowKmh) gear_ = 1;
        return;
    }
    // The reverse handling above comes before this test, so a car with its gearbox switched off
    // can still change between reverse and first.
    if (!parts.gearbox) return;
    // Drive gives no engine force while this timer is above 0, and no other forward gear is chosen
    // until it has run out.
    if (shiftLeft_ > 0) {
        shiftLeft_ -= dt;
        return;
    }
    if (rpm_ >= tuning_.shiftUpRpm && gear_ < top && forwardInput > 0) {
        ++gear_;
        shiftLeft_ = tuning_.shiftTime;
    } else if (gear_ > 1) {
        // Down only when the lower gear would not be above the up-shift point straight away.
        const float lowerRpm = rpm_ * tuning_.gearRatios[static_cast<size_t>(gear_ - 2)] / tuning_.gearRatios[static_cast<size_t>(gear_ - 1)];
        // Gears count from 1 and ratios from 0, so gear_ - 1 is the current ratio and gear_ - 2
        // the next lower gear's. At 2000 rpm, going from ratio 1.5 to 2.1 would give 2800 rpm. A
        // down-shift sets no shift time, so drive is not interrupted.
        if (rpm_ < tuning_.shiftDownRpm && lowerRpm < tuning_.shiftUpRpm) --gear_;
    }
}

void CarModel::Drive(RaycastVehicle& v, float dt) {
    const float forwardInput = std::max(throttle_, 0.0f);
    // Throttle below 0 acts as the brake pedal and the stronger of the two wins: throttle -0.6
    // with brake 0.2 gives 0.6.
    const float backInput = std::max(brake_, -throttle_);
    // Settles the gear first, since the ratio, the pedal roles and the sign of the force depend on
    // it. It still sees the rpm of the previous step.
    Gearbox(forwardInput, backInput, dt);

    const float ratio = (gear_ < 0 ? tuning_.reverseRatio : tuning_.gearRatios[static_cast<size_t>(std::clamp(gear_, 1, static_cast<int>(tuning_.gearRatios.size())) - 1)]) * tuning_.finalDrive;
    const float spd = speed();
    int driven = 0;
    float radius = 0;
    for (const CarWheelTuning& w : tuning_.wheels)
        if (w.driven) {
            ++driven;
            radius += w.radius;
        }
    // The average radius of the driven wheels. Without any, a fixed radius avoids dividing by zero
    // here and below.
    radius = driven ? radius / static_cast<float>(driven) : 0.35f;

    // In reverse the brake pedal drives and the throttle brakes.
    const float drive = gear_ < 0 ? backInput : forwardInput;
    const float braking = gear_ < 0 ? forwardInput : backInput;

    // Speed over radius is radians per second, converted to turns per minute: 15 m/s on a 0.3 m
    // wheel is 50 rad/s, about 477 rpm before gearing.
    const float wheelRpm = std::fabs(spd) / radius * 60.0f / kTwoPi;
    // A slipping clutch lets the motor rev off the line.
    const float launchRpm = tuning_.idleRpm + drive * (tuning_.shiftDownRpm - tuning_.idleRpm);
    // The motor has no inertia of its own: its rpm follows from road speed, gear and pedal alone.
    rpm_ = std::clamp(std::max(wheelRpm * ratio, launchRpm), tuning_.idleRpm, tuning_.redlineRpm);

    float force = 0;
    // rpm_ is clamped to the redline, so reaching that value is what cuts the force.
    if (parts.motor && drive > 0 && shiftLeft_ <= 0 && rpm_ < tuning_.redlineRpm) {
        const float cap = (gear_ < 0 ? tuning_.reverseTopSpeedKmh : tuning_.topSpeedKmh) / 3.6f;
        // Falls from 1 to 0 over the last 1.5 m/s: with a cap of 50 m/s, a speed of 49.25 leaves
        // half the force.
        const float room = Mathf::Clamp01((cap - std::fabs(spd)) / 1.5f);  // eases off near the cap
        // Motor torque times the ratio is wheel torque, and dividing by the radius makes it a
        // force at the ground. It is shared evenly between the driven wheels.
        force = drive * Torque(rpm_) * ratio / radius * kDrivetrain * room / static_cast<float>(std::max(driven, 1));
        if (gear_ < 0) force = -force;
    }

    const float hand = handBrake_;
    for (int i = 0; i < wheelCount(); ++i) {
        const CarWheelTuning& w = tuning_.wheels[static_cast<size_t>(i)];
        const bool rear = !w.front;
        // The hand brake declutches the rear so it can lock.
        const float f = (w.driven && !(rear && hand > 0)) ? force : 0.0f;
        float brakeN = 0;
        if (parts.brakes) {
            brakeN = braking * tuning_.brakeForce;
            if (rear) brakeN += hand * tuning_.handBrakeForce;
        }
        // Coasting: the motor holds the car back a little, and holds it still once stopped.
        if (f == 0 && brakeN == 0 && w.driven && parts.motor) brakeN = tuning_.engineBraking / static_cast<float>(std::max(driven, 1));
        v.SetEngineForce(i, f);
        // Force times the step length is the braking impulse for this step.
        v.SetBrake(i, brakeN * dt);
        // The hand brake weakens rear grip only: at half pull with a handBrakeGrip of 0.4, 0.7 of
        // it remains. Setting grip on every step restores it once the lever is released.
        const float grip = w.front ? tuning_.frontGrip : tuning_.rearGrip * Mathf::Lerp(1.0f, tuning_.handBrakeGrip, hand);
        v.SetFrictionSlip(i, grip);
    }
}

void CarModel::Assist(Rigidbody& rb, RaycastVehicle& v, float dt) {
    const Vector3 vel = rb.velocity();
    const float spd = vel.magnitude();
    const Quaternion rot = rb.rotation();
    const Vector3 up = rot * Vector3::up();
    if (spd < kStillSpeed && rb.angularVelocity().magnitude() < kStillTurn && !anyInput()) return;

    if (spd > kStillSpeed) {
        // The velocity is multiplied by its own length, so drag grows with the square of the speed
        // and points against the motion.
        rb.AddForce(vel * (-tuning_.drag * spd));
        bool grounded = false;
        for (int i = 0; i < v.wheelCount(); ++i) grounded = grounded || v.wheelState(i).grounded;
        // Pushes along the chassis' own down axis, and only with a wheel on the ground, so a car
        // in mid-air is not driven down.
        if (grounded) rb.AddForce(up * (-tuning_.downforce * spd * spd));
    }

    // Anti-roll bars: each axle's left and right wheels share their travel.
    if (!tuning_.motorbike) {
        for (int i = 0; i < wheelCount(); ++i) {
            const CarWheelTuning& a = tuning_.wheels[static_cast<size_t>(i)];
            // Starting only from left wheels handles each left-right pair once and leaves out
            // wheels on the centre line.
            if (a.position.x >= 0) continue;
            for (int j = 0; j < wheelCount(); ++j) {
                const CarWheelTuning& b = tuning_.wheels[static_cast<size_t>(j)];
                if (b.front != a.front || b.position.x <= 0 || std::fabs(b.position.z - a.position.z) > 0.05f) continue;
                const WheelState l = v.wheelState(i), r = v.wheelState(j);
                if (!l.grounded && !r.grounded) continue;
                const float k = a.front ? tuning_.antiRollFront : tuning_.antiRollRear;
                // A wheel in the air has no contact to measure, so it counts as fully extended.
                const float lenL = l.grounded ? l.suspensionLength : tuning_.suspensionRestLength + tuning_.suspensionTravel;
                const float lenR = r.grounded ? r.suspensionLength : tuning_.suspensionRestLength + tuning_.suspensionTravel;
                const float push = (lenL - lenR) * k;  // the more extended side is pulled down
                if (std::fabs(push) < 1) continue;
                // With lengths of 0.3 left and 0.2 right and a k of 10000, push is 1000: the body
                // is pressed down at the left wheel and raised at the right one.
                if (l.grounded) rb.AddForceAtPosition(up * -push, l.position);
                if (r.grounded) rb.AddForceAtPosition(up * push, r.position);
            }
        }
    }

    // Yaw damping: turning faster than the steering asks for is a spin; slow it down. The hand
    // brake asks for exactly that, so it is left alone then.
    if (handBrake_ < 0.1f && !tuning_.motorbike && tuning_.yawDamping > 0 && spd > 2) {
        float wheelbase = 0;
        for (const CarWheelTuning& w : tuning_.wheels) wheelbase = std::max(wheelbase, std::fabs(w.position.z));
        // Doubles the farthest wheel's distance from the chassis origin, assuming axles about
        // equally far from it. The minimum of 1 keeps the division below bounded.
        wheelbase = std::max(wheelbase * 2, 1.0f);
        // The yaw rate of a car rolling without slip: 10 m/s at 10 degrees on a 2.5 m wheelbase
        // asks for about 0.7 rad/s. The signed speed turns the request around in reverse.
        const float asked = speed() * std::tan(steerAngle_ * Mathf::Deg2Rad()) / wheelbase;
        const Vector3 w = rb.angularVelocity();
        const float yaw = Vector3::Dot(w, up);
        const float excess = yaw - asked;
        // Takes away a share of the difference, never more than all of it, so the correction
        // cannot overshoot. A yawDamping of 2 with a 0.02 s step removes 0.4 of it. A yaw below
        // the asked rate is raised in the same way.
        if (std::fabs(excess) > 0.05f) rb.SetAngularVelocity(w - up * (excess * std::min(1.0f, tuning_.yawDamping * dt * 10)));
    }
}

void CarModel::Balance(Rigidbody& rb, float dt) {
    const Quaternion rot = rb.rotation();
    Vector3 fwd = rot * Vector3::forward();
    if (std::fabs(fwd.y) > 0.95f) return;  // nose up or down: nothing sensible to balance
    const float spd = speed();
    // Into the turn: a right steer leans right, more so the faster it goes.
    const float target = steerAngle_ / std::max(tuning_.steerLock, 1.0f) * tuning_.leanMax * Mathf::Clamp01(std::fabs(spd) / 12.0f) * (spd < 0 ? -1.0f : 1.0f);
    // Target and lean are in degrees, while the spin corrected below is in radians.
    const float error = (target - lean()) * Mathf::Deg2Rad();
    const Vector3 w = rb.angularVelocity();
    const float rollRate = Vector3::Dot(w, fwd);  // positive raises the right side
    // Leaning right is a negative turn about forward.
    const float wanted = -tuning_.balanceRate * error;
    // Parked upright it goes on its stand: roll and pitch held, so it stays up and can sleep.
    const bool still = std::fabs(spd) < kStillSpeed && !anyInput();
    const uint32_t stand = FreezeRotationX | FreezeRotationZ;
    if (still && std::fabs(lean()) < 4 && std::fabs(rollRate) < 0.3f) {
        // onStand_ records that the freeze is in place, so the constraints change only when the
        // stand goes down or up, not on every step.
        if (!onStand_) rb.SetConstraints(rb.constraints() | stand);
        onStand_ = true;
        return;
    }
    if (onStand_) {
        // Roll must be free again before the spin below can lean the bike. Only the two stand bits
        // are cleared; other constraints stay.
        rb.SetConstraints(rb.constraints() & ~stand);
        onStand_ = false;
    }
    const float blend = std::min(1.0f, 12.0f * dt);
    // Changes only the spin about the forward axis, leaving yaw and pitch to the physics. With a
    // 0.02 s step, blend is 0.24, so about a quarter of the gap closes each time.
    rb.SetAngularVelocity(w + fwd * ((wanted - rollRate) * blend));
}

void CarModel::Tyres(Rigidbody& rb, RaycastVehicle& v, float dt) {
    const Quaternion rot = rb.rotation();
    float maxSlip = 0;
    for (int i = 0; i < wheelCount(); ++i) {
        Wheel& wheel = wheels_[static_cast<size_t>(i)];
        const CarWheelTuning& t = tuning_.wheels[static_cast<size_t>(i)];
        const WheelState s = v.wheelState(i);
        const bool locked = !t.front && handBrake_ > 0.5f;
        if (!s.grounded) {
            // Clearing this in the air makes the first sliding contact after landing begin a new
            // strip. The spin angle is left as it was.
            wheel.sliding = false;
            wheel.slip = 0;
            continue;
        }
        const Quaternion wheelRot = rot * Quaternion::Euler(0, wheel.steer, 0);
        const Vector3 along = wheelRot * Vector3::forward(), side = wheelRot * Vector3::right();
        const Vector3 pv = rb.GetPointVelocity(s.contactPoint);
        const float forward = Vector3::Dot(pv, along);
        const float lateral = Vector3::Dot(pv, side);
        // A locked wheel keeps its angle. Others turn by distance over radius: 10 m/s for 0.02 s
        // on a 0.5 m wheel is 0.4 rad, about 23 degrees. The remainder keeps the angle within one
        // turn, so it does not lose precision over a long drive.
        if (!locked) wheel.spin = std::fmod(wheel.spin + forward / t.radius * dt * Mathf::Rad2Deg(), 360.0f);
        // Skid is read as 1 for full grip and 0 for none, so 0.25 counts as three quarters of
        // fullScreechSlip.
        const float skidding = (1.0f - std::clamp(s.skid, 0.0f, 1.0f)) * tuning_.fullScreechSlip;
        // Forward motion counts as slip only on a locked wheel, because a rolling one is meant to
        // move that way.
        wheel.slip = std::max({std::fabs(lateral), locked ? std::fabs(forward) : 0.0f, skidding});
        const bool wasSliding = wheel.sliding;
        wheel.sliding = parts.screech && wheel.slip > tuning_.markSlip;
        maxSlip = std::max(maxSlip, wheel.slip);
        if (!wheel.sliding) continue;
        // Lifted slightly along the normal so that the mark does not lie exactly in the ground
        // surface.
        const Vector3 at = s.contactPoint + s.contactNormal * 0.02f;
        // Spacing applies only within a strip; the first point of a new slide is added wherever it
        // falls.
        if (wasSliding && !wheel.marks.empty() && Vector3::Distance(wheel.marks.back().position, at) < kMarkSpacing) continue;
        const float intensity = Mathf::InverseLerp(tuning_.markSlip, tuning_.fullScreechSlip, wheel.slip);
        wheel.marks.push_back({at, s.contactNormal, std::max(intensity, 0.1f), !wasSliding});
        // Dropping the oldest point may remove the one that started a strip, so a list can begin
        // in the middle of one.
        if (wheel.marks.size() > kMaxSkidPoints) wheel.marks.pop_front();
        // Keeps counting when old points are dropped, so a reader can notice new marks even while
        // a full list stays the same size.
        ++skidAdded_;
    }
    screech_ = parts.screech ? Mathf::InverseLerp(tuning_.markSlip, tuning_.fullScreechSlip, maxSlip) : 0.0f;
}

void CarModel::FlipControl(Rigidbody& rb, float dt) {
    const bool slow = rb.velocity().magnitude() < tuning_.flipMaxSpeed && rb.angularVelocity().magnitude() < 1.5f;
    const bool requested = flipRequested_;
    // Cleared before the tests, so a request made while upright or moving fast is dropped rather
    // than carried out later.
    flipRequested_ = false;
    if (!tilted() || !slow) {
        // The delay has to pass without a break: one step upright or too fast starts it again.
        tiltedFor_ = 0;
        return;
    }
    tiltedFor_ += dt;
    // A request skips the delay and works even with parts.flipControl switched off, but the car
    // must still be tilted and slow.
    if (!(requested || (parts.flipControl && tiltedFor_ >= tuning_.flipDelay))) return;
    tiltedFor_ = 0;
    // Upright on the same heading, lifted clear so it drops back onto its wheels.
    const Quaternion rot = rb.rotation();
    Vector3 heading = Vector3::ProjectOnPlane(rot * Vector3::forward(), Vector3::up());
    // With the nose straight up or down there is no level heading, but the chassis' up axis is
    // then level and supplies one. World forward is the last resort.
    if (heading.sqrMagnitude() < 1e-4f) heading = Vector3::ProjectOnPlane(rot * Vector3::up(), Vector3::up());
    if (heading.sqrMagnitude() < 1e-4f) heading = Vector3::forward();
    float reach = 0;
    for (const CarWheelTuning& w : tuning_.wheels) reach = std::max(reach, -w.position.y + w.radius);
    // Reach is how far the lowest wheel extends below the chassis origin. A reach of 0.6, a rest
    // length of 0.3 and a hull 1 m high give a lift of 1.6 m.
    const float lift = reach + tuning_.suspensionRestLength + tuning_.hullSize.y * 0.5f + 0.2f;
    // Old motion is cleared so that the righted car drops straight down instead of tumbling on.
    rb.SetVelocity(Vector3::zero());
    rb.SetAngularVelocity(Vector3::zero());
    rb.SetRotation(Quaternion::LookRotation(heading.normalized(), Vector3::up()));
    rb.SetPosition(rb.position() + Vector3::up() * lift);
}

}  // namespace engine
