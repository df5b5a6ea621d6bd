#pragma once
#include "game/low/Base.h"
