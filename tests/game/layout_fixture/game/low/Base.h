#pragma once
// The wrong way: low reaches up.
#include "game/high/Top.h"
