#pragma once
// Tweens for UI values, on top of the context's TweenManager (engine/tween). Moves of local
// positions and scales use the manager's transform tweens directly (MoveLocal, Scale).
//
//   auto& tw = TweenManager::Of(ctx);
//   ui::TweenAnchored(tw, bar, {0, -120}, 0.3f).SetEase(Ease::OutBack);
//   ui::TweenFade(tw, group, 0, 0.25f).OnComplete([panel] { panel->SetActive(false); });
#include "engine/tween/TweenManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

TweenHandle TweenAnchored(TweenManager& tweens, RectTransform* rect, Vector2 to, float duration);
TweenHandle TweenSize(TweenManager& tweens, RectTransform* rect, Vector2 to, float duration);
// Only the alpha of the graphic's colour.
TweenHandle TweenFade(TweenManager& tweens, Graphic* graphic, float alpha, float duration);
TweenHandle TweenFade(TweenManager& tweens, CanvasGroup* group, float alpha, float duration);
TweenHandle TweenColor(TweenManager& tweens, Graphic* graphic, Color to, float duration);
TweenHandle TweenFill(TweenManager& tweens, Image* image, float fillAmount, float duration);

}  // namespace engine::ui
