/*
 * Lets a test put simple shapes into a fresh physics world, run it for a chosen number of frames
 * and look at the result. The helpers create objects through ctx, and world is the physics world
 * of that same context, so what they build takes part in the next Run. A Recorder added to such an
 * object counts the contacts those frames bring, and its hooks let a test act from inside an enter
 * callback.
 */
#pragma once
// A context on a virtual clock of one fixed step per frame, a world, and scene helpers.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

namespace tt_test {

using namespace engine;

// Counts every contact callback; optional hooks run inside them.
class Recorder : public Component, public ICollisionListener, public ITriggerListener {
public:
    int enter = 0, stay = 0, exit = 0;
    int triggerEnter = 0, triggerStay = 0, triggerExit = 0;
    Collision firstEnter;
    std::function<void(const Collision&)> onEnter;
    std::function<void(Collider&)> onTriggerEnter;

    void OnCollisionEnter(const Collision& c) override {
        // Keeps only the first collision. The count goes up before the hook runs, so a hook
        // already sees its own contact counted.
        if (enter++ == 0) firstEnter = c;
        if (onEnter) onEnter(c);
    }
    void OnCollisionStay(const Collision&) override { ++stay; }
    void OnCollisionExit(const Collision&) override { ++exit; }
    void OnTriggerEnter(Collider& c) override {
        ++triggerEnter;
        if (onTriggerEnter) onTriggerEnter(c);
    }
    void OnTriggerStay(Collider&) override { ++triggerStay; }
    void OnTriggerExit(Collider&) override { ++triggerExit; }
};

class PhysicsTest : public ::testing::Test {
protected:
    static constexpr float kDt = 0.02f;
    Context ctx{{.seed = 1, .virtualDt = kDt}};
    // Refers to the world of ctx, so ctx has to be declared before it.
    PhysicsWorld& world = GetPhysics(ctx);

    // Static box whose top face is at y = top.
    GameObject* Ground(float top = 0, float size = 40) {
        GameObject* g = ctx.CreateGameObject("Ground");
        // The box is 1 thick, so its centre lies half a unit under the top: top = 0 puts it at y =
        // -0.5.
        g->transform().SetPosition({0, top - 0.5f, 0});
        g->AddComponent<BoxCollider>(Vector3{size, 1, size});
        return g;
    }
    GameObject* StaticBox(Vector3 pos, Vector3 size, const char* name = "Box") {
        GameObject* g = ctx.CreateGameObject(name);
        g->transform().SetPosition(pos);
        g->AddComponent<BoxCollider>(size);
        return g;
    }
    GameObject* Trigger(Vector3 pos, Vector3 size, const char* name = "Trigger") {
        GameObject* g = StaticBox(pos, size, name);
        g->GetComponent<BoxCollider>()->SetTrigger(true);
        return g;
    }
    GameObject* BodyBox(Vector3 pos, Vector3 size = {1, 1, 1}, float mass = 1, const char* name = "Body") {
        GameObject* g = ctx.CreateGameObject(name);
        g->transform().SetPosition(pos);
        g->AddComponent<BoxCollider>(size);
        g->AddComponent<Rigidbody>()->SetMass(mass);
        return g;
    }
    GameObject* BodySphere(Vector3 pos, float radius = 0.5f, const char* name = "Ball") {
        GameObject* g = ctx.CreateGameObject(name);
        g->transform().SetPosition(pos);
        g->AddComponent<SphereCollider>(radius);
        g->AddComponent<Rigidbody>();
        return g;
    }
    void Run(int frames) { ctx.RunFrames(frames); }
};

}  // namespace tt_test
