/*
 * Connects a networking client to the objects of one Context. The constructor subscribes to three
 * Context events: one pumps incoming messages, which return through the listener methods, one
 * serializes owned views and flushes the client, and one numbers scene views after a load.
 * Incoming calls and states find their target by id in views_. Local creation takes the same path
 * as remote creation: the client calls OnInstantiate back inside Instantiate, and lastCreated_
 * carries the object out.
 */
#include "engine/network/NetworkService.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/network/NetworkStream.h"
#include "engine/network/NetworkView.h"
#include "engine/network/Rpc.h"
#include "net/EnetTransport.h"
#include "net/Log.h"

namespace engine {

namespace {

// Static is called without constructor arguments, so the slot starts empty and InstallNetwork
// fills it with a service that needs them.
struct NetworkSlot {
    std::unique_ptr<NetworkService> service;
};

// The transparent std::less<> lets NetworkOwnership search with a string_view without building a
// string.
struct TemplateOwnership {
    std::map<std::string, net::OwnershipMode, std::less<>> modes;
};

// A game on a virtual clock (tests, deterministic headless runs) gives its network the same
// time, so an offline room's shared clock runs with the game.
class ContextClock final : public net::Clock {
public:
    explicit ContextClock(const Context& ctx) : ctx_(ctx) {}
    double Now() const override { return ctx_.time().realtimeSinceStartup; }

private:
    // Held by reference, so the Context must outlive this clock.
    const Context& ctx_;
};

// Each observed component's state is one segment: a varint length, then its bytes. A reader
// that leaves values unread cannot shift the next component's values.
void PutVarint(std::vector<uint8_t>& out, size_t v) {
    // Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes AC
    // 02, and 0 is the single byte 00.
    while (v >= 0x80) { out.push_back(static_cast<uint8_t>(v | 0x80)); v >>= 7; }
    out.push_back(static_cast<uint8_t>(v));
}

bool GetVarint(const uint8_t* data, size_t size, size_t& pos, size_t& v) {
    v = 0;
    // At most four bytes are read, so the largest value is 2^28 - 1. A fourth byte that still
    // announces more, or input that ends early, returns false.
    for (int shift = 0; shift < 28; shift += 7) {
        if (pos >= size) return false;
        uint8_t b = data[pos++];
        v |= static_cast<size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

std::string TypeList(const net::ValueArray& args) {
    std::string s;
    for (const auto& a : args) {
        if (!s.empty()) s += ", ";
        s += net::ValueTypeName(a.Type());
    }
    return s;
}

}  // namespace

NetworkService& InstallNetwork(Context& ctx, const net::Clock* clock, net::TransportFactory* factory) {
    auto& slot = ctx.Static<NetworkSlot>();
    // Only the first call creates the service; later calls return it and ignore their clock and
    // factory.
    if (!slot.service) slot.service = std::make_unique<NetworkService>(ctx, clock, factory);
    return *slot.service;
}

void SetNetworkOwnership(Context& ctx, const std::string& templateName, net::OwnershipMode mode) {
    ctx.Static<TemplateOwnership>().modes[templateName] = mode;
}

net::OwnershipMode NetworkOwnership(Context& ctx, std::string_view templateName) {
    // FindStatic may give null when no mode was ever set, which means Fixed, just like a template
    // absent from the map.
    auto* t = ctx.FindStatic<TemplateOwnership>();
    if (!t) return net::OwnershipMode::Fixed;
    auto it = t->modes.find(templateName);
    return it == t->modes.end() ? net::OwnershipMode::Fixed : it->second;
}

NetworkService* GetNetwork(Context& ctx) {
    auto* slot = ctx.FindStatic<NetworkSlot>();
    return slot ? slot->service.get() : nullptr;
}

NetworkService::NetworkService(Context& ctx, const net::Clock* clock, net::TransportFactory* factory) : ctx_(ctx) {
    if (!clock) {
        if (ctx_.virtualClock()) ownClock_ = std::make_unique<ContextClock>(ctx_);
        else ownClock_ = std::make_unique<net::SteadyClock>();
        // The owned clock and factory are declared before client_, so they are destroyed after the
        // client that was given them.
        clock = ownClock_.get();
    }
    if (!factory) {
        ownFactory_ = std::make_unique<net::EnetClientFactory>();
        factory = ownFactory_.get();
    }
    client_ = std::make_unique<net::Client>(*clock, factory);
    client_->AddListener(this);
    dispatchToken_ = ctx_.onNetworkDispatch.Subscribe([this] { client_->Service(); });
    sendToken_ = ctx_.onNetworkSend.Subscribe([this] {
        // Unscaled time, so slowing or pausing the game's time scale does not change the send
        // rate.
        sinceSend_ += ctx_.time().unscaledDeltaTime;
        if (sinceSend_ + 1e-9 >= sendInterval_) {
            // Keeps the remainder rather than zero, so the rate does not drift. With an interval
            // of 0.1 s, a frame of 0.25 s serializes once, not twice, and carries about 0.05 s
            // over.
            sinceSend_ = std::fmod(sinceSend_, sendInterval_);
            SerializeViews();
        }
        // Runs on every send hook, even between serialization ticks, so queued calls do not wait
        // for the next state.
        client_->Flush();
    });
    sceneToken_ = ctx_.sceneLoaded.Subscribe([this](const std::string&) {
        // Views get their ids before dispatch resumes; the other way round, held messages could
        // arrive for ids that FindView does not know yet.
        AssignSceneViews();
        if (loadingLevel_) {
            loadingLevel_ = false;
            client_->HoldDispatch(false);
        }
    });
}

NetworkService::~NetworkService() {
    // The subscribed lambdas capture this, so they must be gone before the members they use are
    // destroyed.
    ctx_.onNetworkDispatch.Unsubscribe(dispatchToken_);
    ctx_.onNetworkSend.Unsubscribe(sendToken_);
    ctx_.sceneLoaded.Unsubscribe(sceneToken_);
    client_->RemoveListener(this);
}

// ---------------------------------------------------------------- creation and destruction

GameObject* NetworkService::Instantiate(const std::string& templateName, Vector3 position, Quaternion rotation,
                                        uint8_t group, net::ValueArray data, std::optional<net::OwnershipMode> mode) {
    if (!ctx_.HasTemplate(templateName)) {
        ctx_.log().Warn("network Instantiate: no template named \"{}\"", templateName);
        return nullptr;
    }
    // Cleared first, so that if OnInstantiate refuses the creation the caller gets null and not an
    // object from an earlier call.
    lastCreated_ = nullptr;
    const int id = client_->Instantiate(templateName, {position.x, position.y, position.z},
                                        {rotation.x, rotation.y, rotation.z, rotation.w}, group, std::move(data),
                                        mode.value_or(NetworkOwnership(ctx_, templateName)));
    if (id == 0) {
        ctx_.log().Warn("network Instantiate of \"{}\" refused (not in a room, or too many views)", templateName);
        return nullptr;
    }
    GameObject* made = lastCreated_;  // OnInstantiate ran inside the call
    lastCreated_ = nullptr;
    return made;
}

void NetworkService::OnInstantiate(const net::Creation& c) {
    // Only names of our own registry are ever built; a name is never a path.
    if (!ctx_.HasTemplate(c.templateName)) {
        ctx_.log().Warn("refused creation of view {} by actor {}: unknown template \"{}\"", c.viewId, c.creator,
                        net::EscapeForLog(c.templateName));
        return;
    }
    // An entry whose view no longer exists does not block the id; Register overwrites it.
    if (views_.count(c.viewId) && views_[c.viewId]) {
        ctx_.log().Warn("refused creation of view {}: the id is in use", c.viewId);
        return;
    }
    GameObject* go = nullptr;
    {
        // Awake of the new object's components waits until its view carries the id and data.
        Context::BuildScope scope(ctx_);
        go = ctx_.Instantiate(c.templateName, {c.position.x, c.position.y, c.position.z},
                              {c.rotation.x, c.rotation.y, c.rotation.z, c.rotation.w});
        if (!go) return;
        NetworkView* view = go->GetComponent<NetworkView>();
        // A template need not bring its own view; one is added so that the object can be addressed
        // by id.
        if (!view) view = go->AddComponent<NetworkView>();
        view->viewId_ = c.viewId;
        view->instantiated_ = true;
        view->template_ = c.templateName;
        view->instantiationData_ = c.data;
        // Registered inside the scope, so an Awake that looks up its own id already finds this
        // view.
        Register(*view);
    }
    // Assigned after the scope has closed: an Awake that creates another networked object resets
    // lastCreated_ on its way, and this write must come last.
    lastCreated_ = go;
}

bool NetworkService::Destroy(GameObject* object) {
    if (!object) return false;
    NetworkView* view = object->GetComponent<NetworkView>();
    // With no view, no id or no room there is nobody to tell, so the object is destroyed locally
    // at once. Otherwise the client is asked, and the object itself goes in OnDestroy.
    if (!view || view->viewId_ == 0 || !client_->InRoom()) {
        ctx_.Destroy(object);
        return true;
    }
    if (!client_->Destroy(view->viewId_)) {
        ctx_.log().Warn("network Destroy of view {} refused: not ours to destroy", view->viewId_);
        return false;
    }
    return true;
}

void NetworkService::OnDestroy(int viewId, int /*byActor*/) {
    NetworkView* view = FindView(viewId);
    if (!view) return;
    // Removed from the map first, so the id stops resolving whenever the object itself goes.
    views_.erase(viewId);
    ctx_.Destroy(&view->gameObject());
}

// ---------------------------------------------------------------- views

NetworkView* NetworkService::FindView(int viewId) const {
    auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second.get();
}

void NetworkService::Register(NetworkView& view) { views_[view.viewId_] = Ref<NetworkView>(&view); }

void NetworkService::Unregister(NetworkView& view) {
    auto it = views_.find(view.viewId_);
    // The id may already belong to a newer view, whose entry must stay.
    if (it != views_.end() && it->second.get() == &view) views_.erase(it);
    // Routes are sorted by view id, then call id, so for view 7 the range from {7, 0} up to {8, 0}
    // covers all its calls.
    auto first = rpcRoutes_.lower_bound({view.viewId_, 0});
    auto last = rpcRoutes_.lower_bound({view.viewId_ + 1, 0});
    rpcRoutes_.erase(first, last);
}

void NetworkService::LoadLevel(const std::string& sceneName) {
    // Checked before dispatch is held: the sceneLoaded handler is what releases it, and a load
    // that never starts would leave messages waiting.
    if (!ctx_.HasScene(sceneName)) {
        ctx_.log().Error("LoadLevel: no scene named \"{}\"", sceneName);
        return;
    }
    loadingLevel_ = true;
    client_->HoldDispatch(true);
    ctx_.LoadScene(sceneName);
}

void NetworkService::AssignSceneViews() {
    // The same scene builds the same objects in the same order on every member, so numbering
    // the unnumbered views in creation order gives every member the same ids.
    int next = 1;
    // Ids already taken by a live view are skipped: with 1 and 3 in use, three unnumbered views
    // get 2, 4 and 5. Ids whose views are gone are used again.
    ctx_.ForEachObject([&](GameObject& go) {
        for (auto& comp : go.components()) {
            auto* view = dynamic_cast<NetworkView*>(comp.get());
            if (!view || view->viewId_ != 0 || view->instantiated_) continue;
            while (next < net::limits::kSceneViewLimit && FindView(next)) ++next;
            // Scene ids stay below the limit; a view past it keeps id 0 and is not registered.
            if (next >= net::limits::kSceneViewLimit) {
                ctx_.log().Error("too many scene views: {} has none", go.name());
                continue;
            }
            view->viewId_ = next++;
            Register(*view);
        }
    });
}

// ---------------------------------------------------------------- calls

const NetworkService::RpcRoute& NetworkService::Route(NetworkView& view, uint32_t call) {
    RpcRoute& route = rpcRoutes_[{view.viewId_, call}];
    GameObject& go = view.gameObject();
    // The cached route holds only for the same view object with an unchanged component set. An
    // empty list is cached too, so a call nobody handles does not repeat the search.
    if (route.bindings && route.view.get() == &view && route.components == go.componentsVersion()) return route;
    // A new vector rather than a cleared one, because OnRpc may still be walking the old list
    // further up the stack.
    auto bindings = std::make_shared<std::vector<RpcBinding>>();
    for (auto& c : go.components()) {
        auto* receiver = dynamic_cast<RpcReceiver*>(c.get());
        if (!receiver) continue;
        const auto& handlers = receiver->rpcHandlers();
        for (size_t i = 0; i < handlers.size(); ++i)
            if (client_->CallId(handlers[i].name.name()) == call) bindings->push_back({c.get(), receiver, i});
    }
    route.view = &view;
    route.components = go.componentsVersion();
    route.bindings = std::move(bindings);
    return route;
}

void NetworkService::OnRpc(const net::RpcCall& call) {
    NetworkView* view = FindView(call.viewId);
    if (!view) {
        ctx_.log().Debug("rpc {} for unknown view {} dropped", net::EscapeForLog(call.name), call.viewId);
        return;
    }
    RpcInfo info{call.sender, call.senderIsMaster, client_->ServerTime()};
    // A weak handle: a handler may destroy the object, and the loop checks this before each
    // further delivery.
    Ref<GameObject> target = &view->gameObject();
    // Held, not looked up again: a handler may add or remove components and so rebuild the route.
    std::shared_ptr<const std::vector<RpcBinding>> bindings = Route(*view, call.call).bindings;
    int delivered = 0;
    for (const RpcBinding& b : *bindings) {
        if (!b.component || !target) continue;
        const RpcReceiver::Handler& h = b.receiver->rpcHandlers()[b.handler];
        // Count and exact types must both match, with no conversion. Handlers of the same name can
        // therefore differ by signature, and each one that matches is invoked, not just the first.
        if (h.types.size() != call.args.size()) continue;
        bool match = true;
        for (size_t i = 0; i < h.types.size() && match; ++i) match = h.types[i] == call.args[i].Type();
        if (!match) continue;
        h.invoke(*b.receiver, call.args, info);
        ++delivered;
    }
    if (delivered == 0)
        ctx_.log().Warn("rpc {}({}) from actor {} reached nothing on view {}", net::EscapeForLog(call.name), TypeList(call.args),
                        call.sender, call.viewId);
}

// ---------------------------------------------------------------- state streams

void NetworkService::SerializeViews() {
    if (!client_->InRoom()) return;
    const double now = client_->ServerTime();
    for (auto& [id, ref] : views_) {
        NetworkView* view = ref.get();
        // Only the owner sends, and only for an active object that has something to observe.
        if (!view || view->observed.empty() || !view->gameObject().activeInHierarchy() || !view->isMine()) continue;
        scratch_.clear();
        bool any = false;
        std::vector<uint8_t> segment;
        for (auto& obsRef : view->observed) {
            segment.clear();
            if (auto* obs = dynamic_cast<IStreamObserver*>(obsRef.get()); obs && obsRef->enabled()) {
                NetworkStream w = NetworkStream::Writer(segment);
                obs->OnSerializeNetworkView(w, StreamInfo{client_->LocalActor(), now});
            }
            // A disabled, missing or non-streaming observer still writes a length of 0, which
            // keeps later segments in step with the receiver's list. Segments of 8, 0 and 12 bytes
            // make 23 bytes with their lengths. Both sides must list observers in the same order.
            PutVarint(scratch_, segment.size());
            scratch_.insert(scratch_.end(), segment.begin(), segment.end());
            any = any || !segment.empty();
        }
        // A view whose observers wrote nothing sends nothing this tick.
        if (any) client_->SendState(id, scratch_.data(), scratch_.size());
    }
}

void NetworkService::OnState(int viewId, int owner, const uint8_t* data, size_t size) {
    NetworkView* view = FindView(viewId);
    // State for a view we own is ignored, so a late packet from a previous owner cannot overwrite
    // ours.
    if (!view || view->isMine()) return;
    const StreamInfo info{owner, client_->ServerTime()};
    size_t pos = 0;
    for (auto& obsRef : view->observed) {
        size_t len = 0;
        // pos never exceeds size here, so the subtraction cannot wrap. A bad length stops the
        // loop, but segments before it have already been applied.
        if (!GetVarint(data, size, pos, len) || len > size - pos) {
            ctx_.log().Debug("malformed state for view {} dropped", viewId);
            return;
        }
        const uint8_t* seg = data + pos;
        pos += len;
        // An empty segment leaves the observer uncalled, so it keeps its last state instead of
        // reading zeros.
        if (len == 0) continue;
        if (auto* obs = dynamic_cast<IStreamObserver*>(obsRef.get())) {
            NetworkStream r = NetworkStream::Reader(seg, len);
            obs->OnSerializeNetworkView(r, info);
        }
    }
}

void NetworkService::OnOwnershipTransferred(int viewId, int newOwner, int previousOwner) {
    ownershipTransferred.Raise(viewId, newOwner, previousOwner);
}

}  // namespace engine
