#pragma once
// The navigation state of one Context: the active mesh and the agents walking on it. Reach it
// with NavWorld::Of(ctx) (it lives in ctx.Static<NavWorld>()).
//
// A mesh belongs to the scene that set it: SetMesh parks a small "NavMesh" object in the scene
// holding it, so the next scene change (which destroys the scene's objects before the new scene
// is built) drops the mesh, while a mesh set by the new scene's builder stays.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/nav/NavMesh.h"

namespace engine {

class Context;
class GameObject;
class NavMeshAgent;

class NavWorld {
public:
    static NavWorld& Of(Context& ctx);

    // Replaces the active mesh (null clears it). Agents move onto the new one on their next
    // update, or drop off when it is cleared.
    void SetMesh(Context& ctx, std::shared_ptr<NavMesh> mesh);
    // Builds from the geometry and makes the result active; on failure keeps no mesh and logs why.
    NavMeshBuildResult Build(Context& ctx, const NavGeometry& geometry, const NavMeshBuildSettings& settings = {});
    void Clear();

    // The active mesh, or null (none set, cleared, or its scene is gone).
    const NavMesh* mesh() const;
    std::shared_ptr<NavMesh> sharedMesh() const;
    // Moves on at every change of the active mesh.
    uint64_t generation() const { return generation_; }

    // Agents register themselves while enabled; in the order they were enabled.
    const std::vector<NavMeshAgent*>& agents() const { return agents_; }

private:
    friend class NavMeshAgent;
    friend class NavMeshSurface;
    void Register(NavMeshAgent* agent);
    void Unregister(NavMeshAgent* agent);
    void Released(const NavMesh* mesh);  // its scene object went

    std::shared_ptr<NavMesh> mesh_;
    Ref<GameObject> holder_;
    uint64_t generation_ = 0;
    std::vector<NavMeshAgent*> agents_;
};

// On the scene object that holds the active mesh.
class NavMeshSurface final : public Component {
public:
    NavMeshSurface() = default;
    // Not copied with its object: a copy going away would take the scene's mesh with it.
    NavMeshSurface(const NavMeshSurface&) = delete;
    NavMeshSurface& operator=(const NavMeshSurface&) = delete;
    const std::shared_ptr<NavMesh>& mesh() const { return mesh_; }

protected:
    void OnDestroy() override;

private:
    friend class NavWorld;
    std::shared_ptr<NavMesh> mesh_;
};

}  // namespace engine
