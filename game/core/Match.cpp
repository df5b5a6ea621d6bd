/*
 * Keeps the registered match and match window of each context in two weak slots, and finds their
 * interfaces on lookup. A new registration replaces the previous one.
 */
#include "game/core/Match.h"

#include "engine/core/Component.h"
#include "engine/core/Context.h"

namespace game {

namespace {

struct MatchSlots {
    engine::Ref<engine::Component> match;
    engine::Ref<engine::Component> window;
};

MatchSlots& Slots(engine::Context& ctx) { return ctx.Static<MatchSlots>(); }

void Clear(engine::Ref<engine::Component>& slot, const engine::Component* owner) {
    // The comparison lets an old owner unregister late without removing its successor.
    if (slot.get() == owner) slot.Reset();
}

}  // namespace

void SetCurrentMatch(engine::Context& ctx, engine::Component* owner) { Slots(ctx).match = owner; }
void ClearCurrentMatch(engine::Context& ctx, const engine::Component* owner) { Clear(Slots(ctx).match, owner); }
// The slot holds a Component, so the cast crosses to the interface; an empty slot or an owner not
// implementing IMatch gives null.
IMatch* CurrentMatch(engine::Context& ctx) { return dynamic_cast<IMatch*>(Slots(ctx).match.get()); }

void SetCurrentMatchWindow(engine::Context& ctx, engine::Component* owner) { Slots(ctx).window = owner; }
void ClearCurrentMatchWindow(engine::Context& ctx, const engine::Component* owner) { Clear(Slots(ctx).window, owner); }
IMatchWindow* CurrentMatchWindow(engine::Context& ctx) { return dynamic_cast<IMatchWindow*>(Slots(ctx).window.get()); }

CameraSwitches& GetCameraSwitches(engine::Context& ctx) { return ctx.Static<CameraSwitches>(); }

}  // namespace game
