/*
 * Fetches the overlay from the context's own static storage, keyed by type.
 */
#include "engine/render/UIDrawList.h"

#include "engine/core/Context.h"

namespace engine {

UIOverlay& UIOverlay::Of(Context& context) { return context.Static<UIOverlay>(); }

}  // namespace engine
