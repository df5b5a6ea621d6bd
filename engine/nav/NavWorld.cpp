/*
 * Keeps one active navigation mesh per Context, tied to the life of a holder object in the scene.
 * SetMesh swaps mesh and holder together, and Build and Clear end in the same state changes. When
 * the holder's surface is destroyed, it reports its mesh through Released, which drops the shared
 * state if that mesh is still the active one. Each of these changes raises the generation counter.
 */
#include "engine/nav/NavWorld.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"

namespace engine {

NavWorld& NavWorld::Of(Context& ctx) { return ctx.Static<NavWorld>(); }

void NavWorld::SetMesh(Context& ctx, std::shared_ptr<NavMesh> mesh) {
    if (GameObject* old = holder_.get()) {
        // Emptied before the destroy, so the old surface's OnDestroy reports null and Released
        // ignores it. Otherwise, setting the same mesh again could let the old holder clear the
        // new state.
        if (auto* surface = old->GetComponent<NavMeshSurface>()) surface->mesh_.reset();
        ctx.Destroy(old);
    }
    holder_.Reset();
    mesh_ = std::move(mesh);
    ++generation_;
    if (!mesh_) return;
    GameObject* go = ctx.CreateGameObject("NavMesh");
    go->AddComponent<NavMeshSurface>()->mesh_ = mesh_;
    holder_ = go->ref();
}

NavMeshBuildResult NavWorld::Build(Context& ctx, const NavGeometry& geometry, const NavMeshBuildSettings& settings) {
    NavMeshBuildResult result = NavMeshBuilder::Build(geometry, settings, &ctx.log());
    SetMesh(ctx, result.mesh);
    return result;
}

void NavWorld::Clear() {
    if (!mesh_ && !holder_.get()) return;
    if (auto* go = holder_.get())
        if (auto* surface = go->GetComponent<NavMeshSurface>()) surface->mesh_.reset();
    // The holder object stays until its scene goes; it no longer holds anything.
    holder_.Reset();
    mesh_.reset();
    ++generation_;
}

// A mesh whose holder is gone counts as none, even while mesh_ still points to it.
const NavMesh* NavWorld::mesh() const { return holder_.get() ? mesh_.get() : nullptr; }

std::shared_ptr<NavMesh> NavWorld::sharedMesh() const { return holder_.get() ? mesh_ : nullptr; }

void NavWorld::Released(const NavMesh* mesh) {
    if (mesh && mesh == mesh_.get()) {
        mesh_.reset();
        holder_.Reset();
        ++generation_;
    }
}

void NavWorld::Register(NavMeshAgent* agent) {
    if (std::find(agents_.begin(), agents_.end(), agent) == agents_.end()) agents_.push_back(agent);
}

void NavWorld::Unregister(NavMeshAgent* agent) {
    agents_.erase(std::remove(agents_.begin(), agents_.end(), agent), agents_.end());
}

void NavMeshSurface::OnDestroy() {
    if (NavWorld* world = context().FindStatic<NavWorld>()) world->Released(mesh_.get());
    mesh_.reset();
}

}  // namespace engine
