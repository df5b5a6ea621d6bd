/*
 * Binds UI fields to the tween manager through a getter and a setter for each. The lambdas hold
 * the raw target pointer, so the target must stay valid for as long as they can be called.
 */
#include "engine/ui/UITween.h"

namespace engine::ui {

TweenHandle TweenAnchored(TweenManager& tw, RectTransform* r, Vector2 to, float d) {
    return tw.MoveAnchored(r, [r] { return r->anchoredPosition; }, [r](Vector2 v) { r->anchoredPosition = v; }, to, d);
}

// sizeDelta equals the element's size only where its anchors coincide; with stretched anchors,
// `to` is the difference from the anchored span.
TweenHandle TweenSize(TweenManager& tw, RectTransform* r, Vector2 to, float d) {
    return tw.To<Vector2>(r, [r] { return r->sizeDelta; }, [r](Vector2 v) { r->sizeDelta = v; }, to, d);
}

TweenHandle TweenFade(TweenManager& tw, Graphic* g, float alpha, float d) {
    return tw.FadeColor(g, [g] { return g->color; }, [g](Color c) { g->color = c; }, alpha, d);
}

TweenHandle TweenFade(TweenManager& tw, CanvasGroup* g, float alpha, float d) {
    return tw.Fade(g, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, alpha, d);
}

TweenHandle TweenColor(TweenManager& tw, Graphic* g, Color to, float d) {
    return tw.ColorTo(g, [g] { return g->color; }, [g](Color c) { g->color = c; }, to, d);
}

TweenHandle TweenFill(TweenManager& tw, Image* i, float fill, float d) {
    return tw.Float(i, [i] { return i->fillAmount; }, [i](float f) { i->fillAmount = f; }, fill, d);
}

}  // namespace engine::ui
