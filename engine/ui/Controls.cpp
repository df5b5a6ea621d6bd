/*
 * Builds ready-made UI controls as small trees of game objects. Each factory creates an object
 * under the given parent, styles it (mostly from the context's Theme), adds the behaviour
 * component, wires its references and returns the part callers need. Larger controls are put
 * together from the smaller factories, so a change to CreateImage or CreateText reaches nearly all
 * of them. Two pieces are built on demand: the open list of a dropdown, and the on-screen
 * keyboard, whose language, shift state and canvas live in one per-context KeyboardPanel shared by
 * the show, hide and rebuild functions.
 */
#include "engine/ui/Controls.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {
Color WithAlpha(Color c, float a) { return Color(c.r, c.g, c.b, a); }

// Walks to the top of the hierarchy, starting with t itself, and keeps the last match, so with
// nested canvases the outermost wins. Returns null when there is no canvas on the way up.
Transform* RootCanvasOf(Transform& t) {
    Transform* root = nullptr;
    for (Transform* p = &t; p; p = p->parent())
        if (p->GetComponent<Canvas>()) root = p;
    return root;
}
}  // namespace

GameObject* CreateCanvas(Context& ctx, const std::string& name, Vector2 reference, float match, int order) {
    GameObject* go = ctx.CreateGameObject(name);
    RectOf(*go);
    auto* canvas = go->AddComponent<Canvas>();
    canvas->sortingOrder = order;
    auto* scaler = go->AddComponent<CanvasScaler>();
    scaler->referenceResolution = reference;
    scaler->matchWidthOrHeight = match;
    // Canvases of one context share an event system: the first call creates it and later calls
    // find it already there.
    if (!EventSystem::current(ctx)) {
        GameObject* es = ctx.CreateGameObject("EventSystem");
        es->AddComponent<EventSystem>();
    }
    return go;
}

GameObject* CreateObject(Transform* parent, const std::string& name, Vector2 size) {
    Context& ctx = parent->context();
    GameObject* go = ctx.CreateGameObject(name, parent);
    RectOf(*go)->sizeDelta = size;
    return go;
}

Image* CreateImage(Transform* parent, const std::string& name, SpritePtr sprite, Color color, Vector2 size) {
    GameObject* go = CreateObject(parent, name, size);
    auto* img = go->AddComponent<Image>();
    img->sprite = std::move(sprite);
    img->color = color;
    // Tests img->sprite because the parameter was moved from above. A border in x or z selects
    // slicing; a null sprite or one without such a border keeps the default type.
    if (img->sprite && (img->sprite->border.x > 0 || img->sprite->border.z > 0)) img->type = Image::Type::Sliced;
    return img;
}

// The shadow distance is negative in y, so the shadow falls below the panel.
Image* CreatePanel(Transform* parent, const std::string& name, Color color, Vector2 size, bool shadow) {
    Theme& t = Theme::Of(parent->context());
    Image* img = CreateImage(parent, name, t.panelSprite, color, size);
    if (shadow) {
        auto* s = img->gameObject().AddComponent<Shadow>();
        s->effectColor = t.shadow;
        s->effectDistance = {0, -6};
    }
    return img;
}

Text* CreateText(Transform* parent, const std::string& text, float size, Color color, TextAnchor alignment, bool bold, Vector2 box) {
    GameObject* go = CreateObject(parent, "Text", box);
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->alignment = alignment;
    t->fontStyle = bold ? FontStyle::Bold : FontStyle::Normal;
    return t;
}

Image* CreateIcon(Transform* parent, Icon icon, float size, Color color) {
    Theme& t = Theme::Of(parent->context());
    Image* img = CreateImage(parent, "Icon", t.icon(icon), color, {size, size});
    img->preserveAspect = true;
    // Icons sit on top of other controls; taking no raycasts, they let a tap reach the button or
    // row beneath.
    img->raycastTarget = false;
    return img;
}

namespace {
// Shared by text and icon buttons. The background image lives on the button's own object and is
// also its target graphic, so callers that recolour a button fetch the Image from the button
// itself.
Button* MakeButtonBase(Transform* parent, const std::string& name, ButtonStyle style, Vector2 size) {
    Theme& t = Theme::Of(parent->context());
    Image* bg = CreateImage(parent, name, t.buttonSprite, t.ButtonColor(style), size);
    // Heights under 70 get 1.4, as the 56-unit keyboard keys do; a height of exactly 70 gets 1.
    bg->pixelsPerUnitMultiplier = size.y < 70 ? 1.4f : 1.0f;
    auto* b = bg->gameObject().AddComponent<Button>();
    b->targetGraphic = bg;
    b->colors.pressedColor = Color(0.85f, 0.85f, 0.85f, 1);
    b->pressedScale = 0.94f;
    return b;
}
void AddLabelShadow(Text* text) {
    auto* s = text->gameObject().AddComponent<Shadow>();
    s->effectColor = Color(0, 0, 0, 0.25f);
    s->effectDistance = {0, -2};
}
}  // namespace

// The size given to the label is provisional: Stretch then ties it to the button's rectangle with
// insets. Neutral buttons use the normal text colour and get no label shadow.
Button* CreateButton(Transform* parent, const std::string& label, ButtonStyle style, Vector2 size, float fontSize) {
    Theme& t = Theme::Of(parent->context());
    Button* b = MakeButtonBase(parent, label + " Button", style, size);
    Text* text = CreateText(&b->transform(), label, fontSize, style == ButtonStyle::Neutral ? t.text : t.textOnColor,
                            TextAnchor::MiddleCenter, true, size);
    RectOf(text->gameObject())->Stretch(12, 8, 12, 4);  // the lip is at the bottom
    if (style != ButtonStyle::Neutral) AddLabelShadow(text);
    return b;
}

Button* CreateIconButton(Transform* parent, Icon icon, ButtonStyle style, float size) {
    Button* b = MakeButtonBase(parent, "Icon Button", style, {size, size});
    Image* i = CreateIcon(&b->transform(), icon, size * 0.55f);
    // Raised by 3 units because the lip takes up the bottom of the button's face.
    RectOf(i->gameObject())->anchoredPosition = {0, 3};
    return b;
}

Toggle* CreateToggle(Transform* parent, const std::string& label, bool isOn, Vector2 size) {
    Theme& t = Theme::Of(parent->context());
    GameObject* go = CreateObject(parent, label + " Toggle", size);
    auto* hit = go->AddComponent<Image>();  // transparent: the whole row takes the tap
    hit->sprite = t.white;
    hit->color = Color(1, 1, 1, 0);
    // The box fills the row height up to 52. A row 40 high gives a box of 40, a checkmark of 32
    // and a tick of 28; a row 80 high still gives a box of 52.
    const float box = std::min(size.y, 52.0f);
    Image* bg = CreateImage(&go->transform(), "Box", t.checkBox, t.panelTint, {box, box});
    RectOf(bg->gameObject())->Place({0, 0.5f}, {0, 0}, {box, box});
    auto* frame = bg->gameObject().AddComponent<Outline>();
    frame->effectColor = WithAlpha(t.secondary, 0.9f);
    frame->effectDistance = {2, 2};
    // The tick is a child of this mark, and the mark is the Toggle's graphic, so both belong to
    // the "on" state together.
    Image* mark = CreateImage(&bg->transform(), "Checkmark", t.checkBox, t.success, {box - 8, box - 8});
    Image* tick = CreateIcon(&mark->transform(), Icon::Check, box * 0.7f);
    (void)tick;
    Text* text = CreateText(&go->transform(), label, 28, t.text, TextAnchor::MiddleLeft, false, size);
    RectOf(text->gameObject())->Stretch(box + 16, 0, 0, 0);
    auto* tg = go->AddComponent<Toggle>();
    tg->targetGraphic = bg;
    tg->graphic = mark;
    // Applied last, when the mark is already wired to the toggle.
    tg->SetIsOn(isOn, false);
    return tg;
}

Slider* CreateSlider(Transform* parent, float value, Vector2 size) {
    Theme& t = Theme::Of(parent->context());
    GameObject* go = CreateObject(parent, "Slider", size);
    Image* track = CreateImage(&go->transform(), "Background", t.pill, Color(0.82f, 0.86f, 0.95f, 1), size);
    // Insets of 30% above and below leave a track 40% of the control's height: for a height of 40,
    // 12 units on each side and a track of 16. The fill area uses the same insets so that the two
    // line up.
    RectOf(track->gameObject())->Stretch(0, size.y * 0.3f, 0, size.y * 0.3f);
    GameObject* fillArea = CreateObject(&go->transform(), "Fill Area");
    RectOf(*fillArea)->Stretch(0, size.y * 0.3f, 0, size.y * 0.3f);
    Image* fill = CreateImage(&fillArea->transform(), "Fill", t.pill, t.primary, {0, 0});
    GameObject* handleArea = CreateObject(&go->transform(), "Handle Slide Area");
    // The handle is size.y wide. Insetting its area by half of that at both ends keeps it inside
    // the slider when its centre reaches an end: a 300 by 40 slider leaves 260 units of travel.
    RectOf(*handleArea)->Stretch(size.y * 0.5f, 0, size.y * 0.5f, 0);
    Image* handle = CreateImage(&handleArea->transform(), "Handle", t.circle, Color::white(), {size.y, 0});
    auto* hs = handle->gameObject().AddComponent<Shadow>();
    hs->effectColor = t.shadow;
    hs->effectDistance = {0, -3};
    RectOf(handle->gameObject())->sizeDelta = {size.y, 0};
    // A transparent graphic over the whole control, so that a press above or below the thin track
    // still hits the slider.
    auto* hit = go->AddComponent<Image>();
    hit->sprite = t.white;
    hit->color = Color(1, 1, 1, 0);
    auto* s = go->AddComponent<Slider>();
    s->targetGraphic = handle;
    s->fillRect = RectOf(fill->gameObject());
    s->handleRect = RectOf(handle->gameObject());
    // Needs fillRect and handleRect to be set first, since they are what shows the value.
    s->SetValue(value, false);
    return s;
}

InputField* CreateInputField(Transform* parent, const std::string& placeholder, int limit, Vector2 size) {
    Theme& t = Theme::Of(parent->context());
    Image* bg = CreateImage(parent, "InputField", t.smallRound, Color::white(), size);
    auto* frame = bg->gameObject().AddComponent<Outline>();
    frame->effectColor = Color(0.75f, 0.80f, 0.92f, 1);
    frame->effectDistance = {2, 2};
    Text* ph = CreateText(&bg->transform(), placeholder, size.y * 0.4f, t.textMuted, TextAnchor::MiddleLeft, false, size);
    // The same insets as the typed text below, so the text starts where the placeholder stood.
    RectOf(ph->gameObject())->Stretch(18, 4, 18, 4);
    Text* tx = CreateText(&bg->transform(), "", size.y * 0.4f, t.text, TextAnchor::MiddleLeft, false, size);
    RectOf(tx->gameObject())->Stretch(18, 4, 18, 4);
    // Long input runs on in one line instead of wrapping; the RectMask2D added below cuts it off
    // at the field's edge.
    tx->horizontalOverflow = HorizontalWrapMode::Overflow;
    auto* f = bg->gameObject().AddComponent<InputField>();
    f->targetGraphic = bg;
    f->textComponent = tx;
    f->placeholder = ph;
    f->characterLimit = limit;
    f->colors.pressedColor = Color(0.95f, 0.97f, 1, 1);
    bg->gameObject().AddComponent<RectMask2D>();
    f->SetText("");
    return f;
}

// Rows belong under the returned ScrollRect's content, not under the scroll view itself. The
// viewport clips, the layout group stacks the rows, and the fitter sets the content's height from
// them.
ScrollRect* CreateScrollView(Transform* parent, Vector2 size, float spacing) {
    Theme& t = Theme::Of(parent->context());
    Image* bg = CreateImage(parent, "Scroll View", t.smallRound, t.panelTint, size);
    GameObject* viewport = CreateObject(&bg->transform(), "Viewport");
    RectOf(*viewport)->Stretch(8, 8, 8, 8);
    viewport->AddComponent<RectMask2D>();
    GameObject* content = CreateObject(&viewport->transform(), "Content");
    RectTransform* crt = RectOf(*content);
    // Anchored across the viewport's top edge with the pivot at the top: the width follows the
    // viewport, and added height grows downwards, leaving the first row in place.
    crt->anchorMin = {0, 1};
    crt->anchorMax = {1, 1};
    crt->pivot = {0.5f, 1};
    crt->sizeDelta = {0, 0};
    crt->anchoredPosition = {0, 0};
    auto* v = content->AddComponent<VerticalLayoutGroup>();
    v->spacing = spacing;
    v->padding = {6, 6, 6, 6};
    v->childForceExpandHeight = false;
    // Rows keep the heights they were created with; the group just positions them.
    v->childControlHeight = false;
    auto* fit = content->AddComponent<ContentSizeFitter>();
    fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    auto* sr = bg->gameObject().AddComponent<ScrollRect>();
    sr->content = crt;
    sr->viewport = RectOf(*viewport);
    return sr;
}

Dropdown* CreateDropdown(Transform* parent, const std::vector<std::string>& options, Vector2 size) {
    Theme& t = Theme::Of(parent->context());
    Image* bg = CreateImage(parent, "Dropdown", t.smallRound, Color::white(), size);
    auto* frame = bg->gameObject().AddComponent<Outline>();
    frame->effectColor = Color(0.75f, 0.80f, 0.92f, 1);
    frame->effectDistance = {2, 2};
    Text* caption = CreateText(&bg->transform(), "", size.y * 0.42f, t.text, TextAnchor::MiddleLeft, false, size);
    // Leaves a strip size.y wide at the right for the arrow. At a height of 60 the arrow covers 18
    // to 45 units from the right edge, and the caption stops at 60.
    RectOf(caption->gameObject())->Stretch(18, 0, size.y, 0);
    Image* arrow = CreateIcon(&bg->transform(), Icon::ArrowDown, size.y * 0.45f, t.secondary);
    RectOf(arrow->gameObject())->Place({1, 0.5f}, {-size.y * 0.3f, 0}, {size.y * 0.45f, size.y * 0.45f});
    // With the pivot on the right, the offset given to Place applies to the arrow's right edge
    // rather than its centre.
    RectOf(arrow->gameObject())->pivot = {1, 0.5f};
    auto* d = bg->gameObject().AddComponent<Dropdown>();
    d->targetGraphic = bg;
    d->captionText = caption;
    d->options = options;
    // Called once the caption and options are set, as it needs both.
    d->RefreshShownValue();
    return d;
}

// Returns the blocker, which is the parent of the whole list, so destroying it removes everything
// built here. Returns null when the dropdown is not under a canvas. The blocker's handler holds a
// reference to the dropdown, so the dropdown must outlive it. Picking a row just calls choose;
// closing the list is up to that callback.
GameObject* BuildDropdownList(Dropdown& dropdown, std::function<void(int)> choose) {
    Context& ctx = dropdown.context();
    Theme& t = Theme::Of(ctx);
    Transform* root = RootCanvasOf(dropdown.transform());
    if (!root) return nullptr;
    // The rectangles read below must be current, even if the dropdown was created or moved since
    // the last layout pass.
    Canvas::ForceUpdateCanvases(ctx);
    // A full-screen blocker under the list: a tap outside closes it.
    GameObject* blocker = CreateObject(root, "Dropdown Blocker");
    RectOf(*blocker)->Stretch();
    auto* shade = blocker->AddComponent<Image>();
    shade->sprite = t.white;
    shade->color = Color(0, 0, 0, 0.001f);
    auto* close = blocker->AddComponent<Button>();
    close->onClick.Subscribe([&dropdown] { dropdown.Hide(); });

    RectTransform* own = dropdown.GetComponent<RectTransform>();
    // screenRect is in screen pixels while the list is placed in canvas units, hence the divisions
    // by this scale. At a scale of 1.5, a dropdown 360 pixels wide gives a list 240 units wide. A
    // scale that is not positive falls back to 1, which avoids dividing by zero.
    const float scale = root->lossyScale().x > 0 ? root->lossyScale().x : 1;
    const Rect sr = own->screenRect();
    const float rowH = own->rect().height;
    // The extra 12 is the layout group's padding, 6 above and 6 below: four rows of 50 give 212.
    // Change it together with the padding.
    const float h = rowH * static_cast<float>(dropdown.options.size()) + 12;
    Image* list = CreatePanel(&blocker->transform(), "List", Color::white(), {sr.width / scale, h});
    RectOf(list->gameObject())->Place({0, 0}, {sr.x / scale, sr.y / scale - 6}, {sr.width / scale, h});
    // Makes the placed point the list's top left corner, so the list hangs down from 6 units under
    // the dropdown.
    RectOf(list->gameObject())->pivot = {0, 1};
    auto* v = list->gameObject().AddComponent<VerticalLayoutGroup>();
    v->padding = {6, 6, 6, 6};
    v->childForceExpandHeight = false;
    v->childControlHeight = false;
    for (size_t i = 0; i < dropdown.options.size(); ++i) {
        const bool current = static_cast<int>(i) == dropdown.value();
        // The current choice gets a tinted row and, through the last argument of CreateText, a
        // bold label. Other rows are transparent but still carry a graphic for taps.
        Image* row = CreateImage(&list->transform(), "Item", t.smallRound, current ? WithAlpha(t.secondary, 0.18f) : Color(1, 1, 1, 0),
                                 {sr.width / scale - 12, rowH});
        auto* b = row->gameObject().AddComponent<Button>();
        b->targetGraphic = row;
        b->colors.pressedColor = Color(0.8f, 0.9f, 1, 1);
        Text* label = CreateText(&row->transform(), dropdown.options[i], rowH * 0.42f, t.text, TextAnchor::MiddleLeft, current,
                                 {sr.width / scale, rowH});
        RectOf(label->gameObject())->Stretch(14, 0, 8, 0);
        const int index = static_cast<int>(i);
        // Both captures are copies, so the handlers stay valid after this function and its loop
        // have ended.
        b->onClick.Subscribe([choose, index] { choose(index); });
    }
    return blocker;
}

// ---- the on-screen keyboard panel (touch devices)

namespace {
// Kept per context and not reset on rebuild or hide: just the canvas is replaced, so the chosen
// language and shift state carry over to the next time the keyboard is shown.
struct KeyboardPanel {
    Ref<GameObject> canvas;
    bool cyrillic = false;
    bool shift = false;
};

// Declared early because the two functions need each other: Rebuild calls BuildKeys, whose
// language and shift keys call Rebuild.
void BuildKeys(Context& ctx, TouchScreenKeyboard& kb);

void Rebuild(Context& ctx, TouchScreenKeyboard& kb) {
    auto& panel = ctx.Static<KeyboardPanel>();
    if (GameObject* c = panel.canvas.get()) ctx.Destroy(c);
    panel.canvas = nullptr;
    BuildKeys(ctx, kb);
}

// Creates a new canvas and overwrites panel.canvas, so an existing one must be destroyed first, as
// Rebuild does. The keys keep a pointer to kb, which must stay alive as long as they can be
// pressed.
void BuildKeys(Context& ctx, TouchScreenKeyboard& kb) {
    auto& panel = ctx.Static<KeyboardPanel>();
    Theme& t = Theme::Of(ctx);
    GameObject* canvas = CreateCanvas(ctx, "Keyboard Canvas", {1280, 720}, 0.5f, 1000);
    panel.canvas = canvas;
    Image* back = CreatePanel(&canvas->transform(), "Keyboard", Color(0.86f, 0.89f, 0.96f, 0.98f), {1280, 330}, false);
    RectTransform* brt = RectOf(back->gameObject());
    // Pinned along the bottom edge. The zero width in sizeDelta replaces the 1280 passed above, so
    // the panel spans the canvas even when that is wider or narrower than the reference.
    brt->anchorMin = {0, 0};
    brt->anchorMax = {1, 0};
    brt->pivot = {0.5f, 0};
    brt->sizeDelta = {0, 330};
    Text* preview = CreateText(&back->transform(), kb.text, 28, t.text, TextAnchor::MiddleLeft, false, {1200, 50});
    RectOf(preview->gameObject())->Place({0, 1}, {24, -8}, {1100, 50});
    RectOf(preview->gameObject())->pivot = {0, 1};
    // Typed markup characters should appear as they are, not be taken as formatting.
    preview->supportRichText = false;
    Ref<Text> previewRef = preview;
    static constexpr const char* kLatin[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr const char* kCyr[3] = {"йцукенгшщзхъ", "фывапролджэ", "ячсмитьбю"};
    TouchScreenKeyboard* k = &kb;
    for (int row = 0; row < 3; ++row) {
        // Decoded to code points so that keys are counted by letter; a Cyrillic letter takes two
        // bytes in UTF-8.
        auto keys = DecodeUtf8(panel.cyrillic ? kCyr[row] : kLatin[row]);
        // Keys are spaced at most 96 units apart, including a gap of 8, and closer when a row
        // would exceed 1240. The present rows have up to 12 letters, so all get 88-unit keys; a
        // row of 13 would shrink to about 87.
        const float w = std::min(96.0f, 1240.0f / static_cast<float>(keys.size())) - 8;
        const float total = static_cast<float>(keys.size()) * (w + 8);
        for (size_t i = 0; i < keys.size(); ++i) {
            uint32_t cp = keys[i];
            if (panel.shift) {
                // In both ranges the capital lies 32 code points lower: q (113) becomes Q (81),
                // and U+0439 becomes U+0419.
                if (cp >= 'a' && cp <= 'z') cp -= 32;
                else if (cp >= 0x430 && cp <= 0x44F) cp -= 32;
            }
            std::string s;
            AppendUtf8(s, cp);
            Button* b = CreateButton(&back->transform(), s, ButtonStyle::Neutral, {w, 56}, 28);
            b->GetComponent<Image>()->color = Color::white();
            // Centres the row on the panel: ten keys span 960 units, so their centres run from
            // -432 to 432. Rows are 64 apart, at -70, -134 and -198, and the special keys continue
            // the step at -262.
            RectOf(b->gameObject())->Place({0.5f, 1}, {-total / 2 + (w + 8) * (static_cast<float>(i) + 0.5f), -70 - row * 64.0f}, {w, 56});
            // The key types the letter it shows, with shift already applied when it was built.
            // Typing does not clear shift, so it works as a lock until pressed again. The preview
            // is re-read from the keyboard's text, so it shows what Type actually left there.
            b->onClick.Subscribe([k, s, previewRef] {
                k->Type(s);
                if (Text* p = previewRef.get()) p->text = k->text;
            });
        }
    }
    // x is the key's centre measured from the middle of the panel; action selects the case in the
    // click handler below.
    struct Special {
        const char* label;
        float x, w;
        ButtonStyle style;
        int action;
    };
    // The first label names the language the key switches to, not the current one. Positions and
    // widths leave gaps of 10 and fill -620 to 620; changing one width means shifting its
    // neighbours.
    const Special specials[] = {{panel.cyrillic ? "EN" : "RU", -560, 120, ButtonStyle::Secondary, 0},
                                {"\u21E7", -425, 130, ButtonStyle::Neutral, 1},
                                {" ", -110, 480, ButtonStyle::Neutral, 2},
                                {"\u232B", 195, 110, ButtonStyle::Neutral, 3},
                                {panel.cyrillic ? "Отмена" : "Cancel", 345, 170, ButtonStyle::Danger, 4},
                                {panel.cyrillic ? "Готово" : "Done", 530, 180, ButtonStyle::Success, 5}};
    Context* c = &ctx;
    for (const Special& sp : specials) {
        Button* b = CreateButton(&back->transform(), sp.label, sp.style, {sp.w, 56}, 24);
        if (sp.style == ButtonStyle::Neutral) b->GetComponent<Image>()->color = Color::white();
        RectOf(b->gameObject())->Place({0.5f, 1}, {sp.x, -262}, {sp.w, 56});
        const int action = sp.action;
        b->onClick.Subscribe([c, k, action, previewRef] {
            auto& p = c->Static<KeyboardPanel>();
            switch (action) {
                // Language and shift change the key labels, so the whole canvas is built again.
                // These cases return at once because the new preview already has the text, and the
                // old one belongs to the canvas being destroyed.
                case 0: p.cyrillic = !p.cyrillic; Rebuild(*c, *k); return;
                case 1: p.shift = !p.shift; Rebuild(*c, *k); return;
                case 2: k->Type(" "); break;
                case 3: k->Backspace(); break;
                case 4: k->Finish(true); break;
                case 5: k->Finish(false); break;
            }
            // Finishing may take the panel down, so the preview is looked up through its Ref and
            // skipped when gone.
            if (Text* pt = previewRef.get()) pt->text = k->text;
        });
    }
}
}  // namespace

// An open panel is rebuilt rather than kept, because its keys point to the keyboard they were
// built for and its preview holds that one's text.
void ShowKeyboardPanel(Context& ctx, TouchScreenKeyboard& kb) {
    auto& panel = ctx.Static<KeyboardPanel>();
    if (panel.canvas) Rebuild(ctx, kb);
    else BuildKeys(ctx, kb);
}

void HideKeyboardPanel(Context& ctx) {
    // Looks the state up without creating it, so hiding does nothing in a context where the
    // keyboard was never shown.
    auto* panel = ctx.FindStatic<KeyboardPanel>();
    if (!panel) return;
    if (GameObject* c = panel->canvas.get()) ctx.Destroy(c);
    panel->canvas = nullptr;
}

}  // namespace engine::ui
