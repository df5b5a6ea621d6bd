/*
 * Passes a fall to the first component able to receive it, searching the collider's own object
 * before that of its rigidbody. Objects without a receiver are ignored.
 */
#include "game/core/FloorTrigger.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace game {

namespace {

IKillFloorReceiver* ReceiverOn(engine::GameObject& go) {
    for (const auto& c : go.components())
        if (auto* r = dynamic_cast<IKillFloorReceiver*>(c.get())) return r;
    return nullptr;
}

}  // namespace

void FloorTrigger::OnTriggerEnter(engine::Collider& other) {
    IKillFloorReceiver* receiver = ReceiverOn(other.gameObject());
    if (!receiver) {
        // The collider may sit on a child, with the receiver beside the body.
        if (engine::Rigidbody* body = other.attachedRigidbody()) receiver = ReceiverOn(body->gameObject());
    }
    if (receiver) receiver->OnFellOnKillFloor();
}

}  // namespace game
