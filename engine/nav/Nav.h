#pragma once
// Navigation: geometry in, a mesh out, queries on it, and agents that walk it.
#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshFile.h"
#include "engine/nav/NavWorld.h"
