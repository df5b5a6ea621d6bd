#pragma once
// Glue between the networking client and the object model of one Context: networked creation
// through templates, views and their ids, calls dispatched to components by name and argument
// types, state streams at serialization ticks, and dispatch held while a scene loads.
//
// Calls arrive with the client's id for their name; (view id, call id) leads to the handlers
// that take them, found once and kept until the view's object gains or loses a component.
//
// Frame placement: incoming messages are pumped in the Context's network-dispatch hook (before
// the fixed steps); views are serialized and everything queued is sent in the network-send hook
// (after LateUpdate).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "net/Client.h"

namespace engine {

class Context;
class GameObject;
class NetworkView;
class RpcReceiver;

class NetworkService final : public net::ClientListener {
public:
    // `clock` and `factory` may be null: the service then uses ENet and the wall clock (or the
    // context's own time when it runs on a virtual clock).
    NetworkService(Context& ctx, const net::Clock* clock, net::TransportFactory* factory);
    ~NetworkService() override;
    NetworkService(const NetworkService&) = delete;
    NetworkService& operator=(const NetworkService&) = delete;

    net::Client& client() { return *client_; }
    Context& context() { return ctx_; }

    // Networked creation: the object exists here when this returns (null when refused: unknown
    // template, not in a room). The creator owns it; how it may change hands is the template's
    // (SetNetworkOwnership) unless `mode` says otherwise.
    GameObject* Instantiate(const std::string& templateName, Vector3 position, Quaternion rotation, uint8_t group = 0,
                            net::ValueArray data = {}, std::optional<net::OwnershipMode> mode = std::nullopt);
    // Networked destruction (by the owner, or the master for room objects). An object without a
    // networked view is simply destroyed here.
    bool Destroy(GameObject* object);

    NetworkView* FindView(int viewId) const;
    // Loads a scene for the room: incoming dispatch waits until the new scene's views exist.
    void LoadLevel(const std::string& sceneName);

    void SetSendRate(int perSecond) { sendInterval_ = perSecond > 0 ? 1.0 / perSecond : 0.1; }
    double sendInterval() const { return sendInterval_; }
    double ServerTime() const { return client_->ServerTime(); }

    // Raised after a view's owner changed (view id, new owner, previous owner).
    Event<int, int, int> ownershipTransferred;

    // --- net::ClientListener (called from inside client().Service() or a local send)
    void OnInstantiate(const net::Creation& c) override;
    void OnDestroy(int viewId, int byActor) override;
    void OnRpc(const net::RpcCall& call) override;
    void OnState(int viewId, int owner, const uint8_t* data, size_t size) override;
    void OnOwnershipTransferred(int viewId, int newOwner, int previousOwner) override;

private:
    friend class NetworkView;
    void Register(NetworkView& view);
    void Unregister(NetworkView& view);
    void AssignSceneViews();
    void SerializeViews();

    struct RpcBinding {
        Ref<Component> component;
        RpcReceiver* receiver = nullptr;  // the same component, as what holds the handlers
        size_t handler = 0;
    };
    struct RpcRoute {
        Ref<NetworkView> view;        // the view it was found on: ids come back with new objects
        uint32_t components = 0;      // the object's componentsVersion() then
        std::shared_ptr<const std::vector<RpcBinding>> bindings;  // shared: a handler may rebuild it
    };
    const RpcRoute& Route(NetworkView& view, uint32_t call);

    Context& ctx_;
    std::unique_ptr<net::Clock> ownClock_;
    std::unique_ptr<net::TransportFactory> ownFactory_;
    std::unique_ptr<net::Client> client_;
    std::map<int, Ref<NetworkView>> views_;
    std::map<std::pair<int, uint32_t>, RpcRoute> rpcRoutes_;
    GameObject* lastCreated_ = nullptr;
    double sendInterval_ = 0.1;
    double sinceSend_ = 0;
    bool loadingLevel_ = false;
    EventToken dispatchToken_, sendToken_, sceneToken_;
    std::vector<uint8_t> scratch_;
};

// How the objects of a networked template may change hands: template data, set where the
// template is registered. Fixed: they stay with the member that created them (the default, so a
// template nobody thought about cannot be taken). Takeover: any member that asks gets it at once.
// Request: the owner decides.
void SetNetworkOwnership(Context& ctx, const std::string& templateName, net::OwnershipMode mode);
net::OwnershipMode NetworkOwnership(Context& ctx, std::string_view templateName);

// The Context's network service, created on first use (wall clock, ENet) unless installed.
NetworkService& InstallNetwork(Context& ctx, const net::Clock* clock = nullptr, net::TransportFactory* factory = nullptr);
NetworkService* GetNetwork(Context& ctx);

}  // namespace engine
