/*
 * Answers ownership questions and sends calls for one networked object by passing its view id to
 * the client held by the network service. Cases that need no client are settled first: no service,
 * or a view id of 0. The service is looked up on every use rather than stored, so its absence is
 * handled each time.
 */
#include "engine/network/NetworkView.h"

#include "engine/core/Context.h"
#include "engine/network/NetworkService.h"

namespace engine {

NetworkService* NetworkView::service() const { return GetNetwork(context()); }

bool NetworkView::isMine() const {
    NetworkService* s = service();
    if (!s) return true;
    const net::Client& c = s->client();
    if (!c.InRoom() || c.OfflineMode()) return true;
    // Inside a live room, an object without a view id counts as this member's own.
    return viewId_ == 0 || c.IsMine(viewId_);
}

int NetworkView::ownerActorNr() const {
    NetworkService* s = service();
    if (!s || viewId_ == 0) return 0;
    if (s->client().OfflineMode()) return s->client().LocalActor();
    return s->client().OwnerOf(viewId_);
}

int NetworkView::creatorActorNr() const {
    NetworkService* s = service();
    return (s && viewId_ != 0) ? s->client().CreatorOf(viewId_) : 0;
}

bool NetworkView::SendRpc(RpcName name, net::RpcTarget target, int actor, const net::ValueArray& args) const {
    NetworkService* s = service();
    if (!s || viewId_ == 0) {
        context().log().Warn("rpc {} on {} dropped: the object has no network view id", name.name(), gameObject().name());
        return false;
    }
    return s->client().Rpc(viewId_, s->client().CallId(name.name()), target, args, actor);
}

bool NetworkView::RequestOwnership() const {
    NetworkService* s = service();
    return s && viewId_ != 0 && s->client().RequestOwnership(viewId_);
}

bool NetworkView::TransferOwnership(int actor) const {
    NetworkService* s = service();
    return s && viewId_ != 0 && s->client().TransferOwnership(viewId_, actor);
}

void NetworkView::OnDestroy() {
    // The service finds this view by reference, so it must forget it before the component goes
    // away.
    if (NetworkService* s = service()) s->Unregister(*this);
}

}  // namespace engine
