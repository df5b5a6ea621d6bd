#pragma once
// The animation module: controllers (data), the Animator component, the procedural pose layer.
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/ProceduralPose.h"
