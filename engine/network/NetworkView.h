#pragma once
// The identity a networked object has on every member: a view id, its owner and creator, the
// components whose state it streams, and the way to send calls to its copies.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/network/Rpc.h"
#include "net/Value.h"
#include "net/Wire.h"

namespace engine {

class NetworkService;

class NetworkView final : public Component {
public:
    int viewID() const { return viewId_; }
    bool isSceneView() const { return viewId_ > 0 && viewId_ < net::limits::kSceneViewLimit; }
    // True for the member that simulates this object: its owner, the master client for room
    // objects, and everybody while offline or outside a room.
    bool isMine() const;
    int ownerActorNr() const;    // 0: the room (scene views) or an owner that has left
    int creatorActorNr() const;
    const net::ValueArray& instantiationData() const { return instantiationData_; }
    const std::string& networkTemplate() const { return template_; }

    // Components whose state is streamed each serialization tick; each must implement
    // IStreamObserver. Game code may change the list at any time.
    std::vector<Ref<Component>> observed;
    void Observe(Component* c) { observed.push_back(Ref<Component>(c)); }

    template <class... Args> bool RPC(RpcName name, net::RpcTarget target, const Args&... args) const {
        return SendRpc(name, target, 0, {rpc_detail::ToValue(args)...});
    }
    template <class... Args> bool RPCToActor(RpcName name, int actor, const Args&... args) const {
        return SendRpc(name, net::RpcTarget::Actor, actor, {rpc_detail::ToValue(args)...});
    }
    bool SendRpc(RpcName name, net::RpcTarget target, int actor, const net::ValueArray& args) const;

    bool RequestOwnership() const;
    bool TransferOwnership(int actor) const;

protected:
    void OnDestroy() override;

private:
    friend class NetworkService;
    NetworkService* service() const;
    int viewId_ = 0;
    bool instantiated_ = false;
    std::string template_;
    net::ValueArray instantiationData_;
};

}  // namespace engine
