#pragma once
// What a networked object's stream reader hands its received poses to (the smoothing that plays
// them back 0.2 s behind lives higher up, in game/multiplayer/SmoothMove.h).
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace game {

class IPoseStreamReceiver {
public:
    virtual ~IPoseStreamReceiver() = default;
    virtual void AddStreamPack(engine::Vector3 pos, engine::Quaternion rot) = 0;
};

}  // namespace game
