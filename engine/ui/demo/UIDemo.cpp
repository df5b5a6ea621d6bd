/*
 * Builds a sample scene that puts the UI toolkit on one screen, with fixed sample values and no
 * callbacks attached to its controls. BuildUIDemo first sets up a main camera and a second camera
 * that renders two models into a texture, then creates a canvas and has five builders fill it, the
 * shop card receiving that texture. The builders share the At helper for placement and take most
 * of their colours and sprites from the context's Theme. After that, two small components and a
 * tween keep things moving.
 */
#include "engine/ui/demo/UIDemo.h"

#include <cmath>
#include <string>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "engine/ui/UI.h"

namespace engine::ui {
namespace {

// Objects on this layer are seen by the preview camera alone: the main camera masks it out, and
// the preview camera draws nothing else.
constexpr int kPreviewLayer = 30;

class Spin final : public Component {
protected:
    // Scaled by deltaTime, so the turning speed does not depend on the frame rate.
    void Update() override { transform().Rotate({0, 60 * context().time().deltaTime, 0}, Space::World); }
};

// Cools down and refills the radial timer, so the demo shows motion.
class Cooldown final : public Component {
public:
    Ref<Image> image;
    Ref<Text> label;
protected:
    void Update() override {
        Image* i = image.get();
        if (!i) return;
        // t climbs from 0 towards 4 and starts over. The fill grows from 0.2 towards 1 while the
        // label counts down: at t 1 they are 0.4 and "3s".
        const float t = static_cast<float>(std::fmod(context().time().time, 4.0));
        i->fillAmount = 0.2f + t / 5.0f;
        if (Text* l = label.get()) l->text = std::to_string(static_cast<int>(std::ceil(4.0 - t))) + "s";
    }
};

// Uses one point as both anchors and pivot, so pos is the gap between matching points of object
// and parent. Anchor {1, 0.5} with pos {-20, 4} puts the right edge 20 inside the parent's right
// edge and 4 above its middle. The size is left as created.
RectTransform* At(Component* c, Vector2 anchor, Vector2 pos) {
    RectTransform* r = RectOf(c->gameObject());
    r->anchorMin = r->anchorMax = r->pivot = anchor;
    r->anchoredPosition = pos;
    return r;
}

// A rounded counter in the top bar: icon, value.
void Counter(Transform* parent, Icon icon, const std::string& value, Vector2 pos, float width) {
    Theme& t = Theme::Of(parent->context());
    Image* pill = CreateImage(parent, "Counter", t.pill, Color(0.10f, 0.18f, 0.40f, 0.55f), {width, 56});
    At(pill, {0.5f, 1}, pos);
    // At 64 in a pill 56 high, the icon sticks out by 4 above and below and by 10 on the left.
    Image* ic = CreateIcon(&pill->transform(), icon, 64);
    At(ic, {0, 0.5f}, {-10, 0});
    // The box is narrower than the pill to keep the number away from the icon: at width 170 it is
    // 120 wide and spans 40 to 160.
    Text* v = CreateText(&pill->transform(), value, 30, Color::white(), TextAnchor::MiddleCenter, true, {width - 50, 56});
    At(v, {1, 0.5f}, {-10, 0});
    auto* o = v->gameObject().AddComponent<Shadow>();
    o->effectDistance = {0, -2};
    o->effectColor = Color(0, 0, 0, 0.35f);
}

Text* Title(Transform* parent, const std::string& s, float size, Vector2 pos, Vector2 box, Color c) {
    Text* t = CreateText(parent, s, size, c, TextAnchor::MiddleCenter, true, box);
    // Hung from the parent's top centre, so a negative pos.y moves the text down.
    At(t, {0.5f, 1}, pos);
    return t;
}

void ShopCard(Context& ctx, Transform* root, const std::shared_ptr<RenderTexture>& preview) {
    Theme& t = Theme::Of(ctx);
    Image* card = CreatePanel(root, "Shop", t.panel, {350, 480});
    At(card, {0, 0.5f}, {20, 4});
    Title(&card->transform(), "Магазин · Shop", 30, {0, -12}, {330, 44}, t.text);
    // The preview of the chosen item: a camera renders it into a texture.
    Image* stage = CreateImage(&card->transform(), "Preview", t.smallRound, Color(0.80f, 0.90f, 1.0f, 1), {318, 130});
    At(stage, {0.5f, 1}, {0, -60});
    auto* raw = CreateObject(&stage->transform(), "Render", {300, 126})->AddComponent<RawImage>();
    raw->texture = preview;
    // Display only: pointer events pass it by instead of stopping at the picture.
    raw->raycastTarget = false;
    ScrollRect* scroll = CreateScrollView(&card->transform(), {326, 262}, 10);
    At(scroll, {0.5f, 0}, {0, 14});
    RectTransform* content = scroll->content.get();
    // The scroll view's content comes with a vertical layout, which has to go because two layout
    // groups would both try to arrange the tiles.
    ctx.Destroy(content->gameObject().GetComponent<VerticalLayoutGroup>());
    auto* grid = content->gameObject().AddComponent<GridLayoutGroup>();
    // Three columns with gaps take 3 * 96 + 2 * 8 = 304, which fits the 326 wide view with the
    // padding. The nine tiles make three rows, 3 * 120 + 2 * 10 = 380 high against a view of 262,
    // so the list scrolls.
    grid->cellSize = {96, 120};
    grid->spacing = {8, 10};
    grid->padding = {4, 4, 6, 6};
    grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = 3;
    grid->childAlignment = TextAnchor::UpperCenter;
    // price is text for display, with its thousands spacing already in it. locked picks the pill's
    // colour and the small icon.
    struct Item { Icon icon; const char* price; bool locked; Color bg; };
    const Item items[] = {{Icon::Heart, "250", false, {1.0f, 0.88f, 0.90f, 1}}, {Icon::Ammo, "120", false, {1.0f, 0.94f, 0.80f, 1}},
                          {Icon::Star, "900", true, {0.90f, 0.92f, 1.0f, 1}},   {Icon::Coin, "50", false, {1.0f, 0.96f, 0.78f, 1}},
                          {Icon::Lock, "1 500", true, {0.90f, 0.92f, 1.0f, 1}}, {Icon::Heart, "480", false, {1.0f, 0.88f, 0.90f, 1}},
                          {Icon::Ammo, "75", false, {1.0f, 0.94f, 0.80f, 1}},  {Icon::Star, "2 000", true, {0.90f, 0.92f, 1.0f, 1}},
                          {Icon::Coin, "10", false, {1.0f, 0.96f, 0.78f, 1}}};
    for (const Item& it : items) {
        Image* tile = CreateImage(&content->transform(), "Item", t.smallRound, it.bg, {96, 120});
        auto* b = tile->gameObject().AddComponent<Button>();
        // Only the tile's background takes the button's tint. The icon and price on top keep their
        // colours.
        b->targetGraphic = tile;
        // A held tile shrinks from 96 to about 90 wide, within its cell, so its neighbours do not
        // move.
        b->pressedScale = 0.94f;
        Image* ic = CreateIcon(&tile->transform(), it.icon, 58);
        At(ic, {0.5f, 1}, {0, -10});
        Image* price = CreateImage(&tile->transform(), "Price", t.pill, it.locked ? t.neutral : t.success, {84, 34});
        At(price, {0.5f, 0}, {0, 8});
        Image* coin = CreateIcon(&price->transform(), it.locked ? Icon::Lock : Icon::Coin, 28);
        At(coin, {0, 0.5f}, {0, 0});
        // In the pill of 84 the coin takes 0 to 28 and the text box 25 to 81, so a longer price
        // needs a wider pill or a smaller font.
        Text* pt = CreateText(&price->transform(), it.price, 18, Color::white(), TextAnchor::MiddleCenter, true, {56, 34});
        At(pt, {1, 0.5f}, {-3, 0});
    }
}

void MainCard(Context& ctx, Transform* root) {
    Theme& t = Theme::Of(ctx);
    // The title and subtitle hang from the canvas, not the card, so the card's column layout does
    // not touch them.
    Text* logo = Title(root, "Tumbletown", 64, {0, -96}, {520, 84}, t.accent);
    auto* o = logo->gameObject().AddComponent<Outline>();
    o->effectColor = Color(0.55f, 0.25f, 0.05f, 1);
    o->effectDistance = {3, 3};
    auto* sh = logo->gameObject().AddComponent<Shadow>();
    sh->effectColor = Color(0.1f, 0.1f, 0.3f, 0.4f);
    sh->effectDistance = {0, -7};
    Text* sub = Title(root, "Весёлые гонки с препятствиями!", 24, {0, -176}, {520, 36}, Color::white());
    auto* so = sub->gameObject().AddComponent<Shadow>();
    so->effectColor = Color(0.05f, 0.15f, 0.4f, 0.6f);
    so->effectDistance = {0, -2};

    Image* card = CreatePanel(root, "Main", t.panel, {400, 412});
    // On a canvas 720 high the card's top is 224 below the upper edge, just under the subtitle,
    // which ends at 212.
    At(card, {0.5f, 0.5f}, {0, -70});
    // Stacks the card's buttons, so they are not placed with At. Their heights, 96 + 76 + 76 + 60,
    // with three gaps of 16 and 52 of padding make 408 of the card's 412: another button needs a
    // taller card.
    auto* col = card->gameObject().AddComponent<VerticalLayoutGroup>();
    col->padding = {26, 26, 26, 26};
    col->spacing = 16;
    col->childForceExpandHeight = false;
    // Each button keeps the height it was created with, and the spare height is not shared out
    // among them.
    col->childControlHeight = false;
    col->childAlignment = TextAnchor::UpperCenter;
    Button* play = CreateButton(&card->transform(), "ИГРАТЬ · PLAY", ButtonStyle::Primary, {348, 96}, 34);
    Image* playIcon = CreateIcon(&play->transform(), Icon::Play, 40);
    At(playIcon, {0, 0.5f}, {20, 3});
    // Relies on CreateButton having put a Text below the button, as the result is used without a
    // null check. The insets keep the label beside the icon.
    RectOf(play->GetComponentInChildren<Text>()->gameObject())->Stretch(56, 8, 12, 4);
    CreateButton(&card->transform(), "Друзья · Friends", ButtonStyle::Secondary, {348, 76}, 28);
    Button* quit = CreateButton(&card->transform(), "Выход · Quit", ButtonStyle::Danger, {348, 76}, 28);
    (void)quit;
    Button* locked = CreateButton(&card->transform(), "Рейтинг · Ranked", ButtonStyle::Neutral, {348, 60}, 24);
    // Selectable then ignores clicks on it and tints it with disabledColor.
    locked->interactable = false;
    Image* lockIcon = CreateIcon(&locked->transform(), Icon::Lock, 34);
    At(lockIcon, {1, 0.5f}, {-18, 3});
    // Tweens: the play button breathes (scale yoyo).
    auto& tw = TweenManager::Of(ctx);
    // Grows the button from 348 to about 362 wide and back. Selectable writes the scale only when
    // the pressed state flips, so it does not fight the tween frame by frame.
    tw.Scale(&play->transform(), 1.04f, 0.8f).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);
}

void SettingsCard(Context& ctx, Transform* root) {
    Theme& t = Theme::Of(ctx);
    Image* card = CreatePanel(root, "Settings", t.panel, {370, 480});
    // Mirrors the shop card, with the same height, offset and margin of 20. On a canvas 1280 wide
    // the three cards span 20 to 370, 440 to 840 and 890 to 1260.
    At(card, {1, 0.5f}, {-20, 4});
    Title(&card->transform(), "Настройки · Settings", 30, {0, -12}, {350, 44}, t.text);
    Transform* c = &card->transform();
    // The rows are placed by hand, measured from the card's top: each starts at or below the end
    // of the one above, and the name field ends at 350. The chat box begins at 368, so a new row
    // means moving the others.
    Toggle* music = CreateToggle(c, "Музыка · Music", true, {320, 44});
    At(music, {0.5f, 1}, {0, -62});
    Toggle* sound = CreateToggle(c, "Звук · Sound", false, {320, 44});
    At(sound, {0.5f, 1}, {0, -112});
    Text* vol = CreateText(c, "Громкость · Volume", 22, t.textMuted, TextAnchor::MiddleLeft, false, {320, 28});
    At(vol, {0.5f, 1}, {0, -160});
    Slider* slider = CreateSlider(c, 0.7f, {320, 36});
    At(slider, {0.5f, 1}, {0, -188});
    Dropdown* quality = CreateDropdown(c, {"Высокое · High", "Среднее · Medium", "Низкое · Low"}, {320, 52});
    At(quality, {0.5f, 1}, {0, -234});
    InputField* name = CreateInputField(c, "Введите имя…", 16, {320, 54});
    At(name, {0.5f, 1}, {0, -296});
    // Goes through the field's own filter and refresh, so the placeholder is hidden from the
    // start. Limits count characters: this name is 9, though its UTF-8 form is longer.
    name->SetText("Ёжик_Вася");
    // Chat lines use rich text: bold names, coloured teams.
    Image* chat = CreateImage(c, "Chat", t.smallRound, t.panelTint, {330, 96});
    At(chat, {0.5f, 0}, {0, 16});
    // Markup works here because this is a plain Text. An InputField turns rich text off on its own
    // text component.
    Text* lines = CreateText(&chat->transform(), "<b><color=#E8452C>Маша:</color></b> привет! gg\n<b><color=#2F7BEA>Bob:</color></b> nice jump <color=#2DAA4B>+50</color>",
                             21, t.text, TextAnchor::MiddleLeft, false, {320, 90});
    RectOf(lines->gameObject())->Stretch(14, 6, 10, 6);
}

void TopBar(Context& ctx, Transform* root) {
    Theme& t = Theme::Of(ctx);
    // Avatar and name, top left.
    Image* avatar = CreateImage(root, "Avatar", t.circle, Color::white(), {72, 72});
    // The avatar covers x 20 to 92. The name at 104 and the XP bar at 106 start just past it, so
    // resizing the avatar means shifting both.
    At(avatar, {0, 1}, {20, -14});
    auto* ash = avatar->gameObject().AddComponent<Shadow>();
    ash->effectColor = t.shadow;
    ash->effectDistance = {0, -4};
    // Smaller than the white circle behind it, which is left showing as a rim.
    Image* face = CreateImage(&avatar->transform(), "Face", t.circle, t.primary, {60, 60});
    (void)face;
    Image* star = CreateIcon(&avatar->transform(), Icon::Star, 40);
    (void)star;
    Text* name = CreateText(root, "Игрок_42", 30, Color::white(), TextAnchor::MiddleLeft, true, {240, 36});
    At(name, {0, 1}, {104, -16});
    auto* ns = name->gameObject().AddComponent<Shadow>();
    ns->effectColor = Color(0.05f, 0.15f, 0.4f, 0.6f);
    ns->effectDistance = {0, -2};
    Image* xp = CreateImage(root, "XP", t.pill, Color(0.10f, 0.18f, 0.40f, 0.45f), {200, 22});
    At(xp, {0, 1}, {106, -58});
    Image* xpFill = CreateImage(&xp->transform(), "Fill", t.pill, t.accent, {200, 22});
    // Inset by 3 on every side, so the darker bar shows as a frame around the fill.
    RectOf(xpFill->gameObject())->Stretch(3, 3, 3, 3);
    // fillAmount takes effect only with the Filled type.
    xpFill->type = Image::Type::Filled;
    xpFill->fillAmount = 0.65f;
    Text* lvl = CreateText(&xp->transform(), "Ур. 7", 16, Color::white(), TextAnchor::MiddleCenter, true, {200, 22});
    (void)lvl;

    // From the canvas centre this pill spans -175 to -5. The next one spans 40 to 160 with its
    // icon starting at 30, so a longer number has some 35 units to grow into.
    Counter(root, Icon::Coin, "1 250", {-90, -20}, 170);
    Counter(root, Icon::Heart, "3", {100, -20}, 120);

    float x = -20;
    // Laid out from the right edge inwards, so Pause ends up outermost. The step of 84 is the
    // button's 72 plus a gap of 12: x is -20, -104, then -188.
    for (Icon i : {Icon::Pause, Icon::Chat, Icon::Gear}) {
        Button* b = CreateIconButton(root, i, i == Icon::Pause ? ButtonStyle::Primary : ButtonStyle::Secondary, 72);
        At(b, {1, 1}, {x, -14});
        x -= 84;
    }
}

void Hud(Context& ctx, Transform* root) {
    Theme& t = Theme::Of(ctx);
    // Health bar, bottom centre.
    Image* bar = CreateImage(root, "Health", t.pill, Color(0.10f, 0.18f, 0.40f, 0.55f), {360, 34});
    // Shifted right by 20 to balance the heart, which sticks out 36 on the left: together they
    // span -196 to 200 around the centre.
    At(bar, {0.5f, 0}, {20, 40});
    Image* fill = CreateImage(&bar->transform(), "Fill", t.pill, t.success, {360, 34});
    RectOf(fill->gameObject())->Stretch(4, 4, 4, 4);
    fill->type = Image::Type::Filled;
    // Set apart from the "72 / 100" label below. Nothing links the two, so change them together.
    fill->fillAmount = 0.72f;
    Image* heart = CreateIcon(&bar->transform(), Icon::Heart, 56);
    At(heart, {0, 0.5f}, {-36, 0});
    Text* hp = CreateText(&bar->transform(), "72 / 100", 20, Color::white(), TextAnchor::MiddleCenter, true, {360, 34});
    auto* hs = hp->gameObject().AddComponent<Outline>();
    hs->effectColor = Color(0, 0, 0, 0.35f);
    hs->effectDistance = {1, 1};

    // Ammunition and a radial cooldown, bottom right.
    Image* ammo = CreateImage(root, "Ammo", t.pill, Color(0.10f, 0.18f, 0.40f, 0.55f), {170, 56});
    // Ends 124 from the right edge, which leaves a gap of 10 before the cooldown ring, whose 96
    // start at 114.
    At(ammo, {1, 0}, {-124, 26});
    Image* ai = CreateIcon(&ammo->transform(), Icon::Ammo, 54);
    At(ai, {0, 0.5f}, {4, 0});
    // The tag's last two digits are alpha, so the reserve count is drawn fainter than the loaded
    // one.
    Text* at = CreateText(&ammo->transform(), "24<color=#FFFFFF99>/90</color>", 28, Color::white(), TextAnchor::MiddleCenter, true, {110, 56});
    At(at, {1, 0.5f}, {-8, 0});
    Image* ring = CreateImage(root, "CooldownBack", t.circle, Color(0.10f, 0.18f, 0.40f, 0.55f), {96, 96});
    At(ring, {1, 0}, {-18, 14});
    Image* radial = CreateImage(&ring->transform(), "Cooldown", t.circle, t.accent, {84, 84});
    radial->type = Image::Type::Filled;
    radial->fillMethod = Image::FillMethod::Radial360;
    radial->fillOrigin = 2;
    // Only a starting value, like the "3s" below: Cooldown overwrites both from its first Update.
    radial->fillAmount = 0.6f;
    Text* secs = CreateText(&ring->transform(), "3s", 28, Color::white(), TextAnchor::MiddleCenter, true, {96, 96});
    auto* so = secs->gameObject().AddComponent<Outline>();
    so->effectColor = Color(0.4f, 0.2f, 0, 0.6f);
    so->effectDistance = {1.5f, 1.5f};
    // Sits on the ring but drives two of its children. Its Update does nothing until image is
    // assigned.
    auto* cd = ring->gameObject().AddComponent<Cooldown>();
    cd->image = radial;
    cd->label = secs;

    // Arrow pad, bottom left.
    struct Dir { Icon icon; Vector2 pos; };
    // Offsets from the lower left corner for buttons of 54: columns 58 apart leave gaps of 4, and
    // rows 56 apart leave 2. Left, down and right share the bottom row, with up above down.
    const Dir dirs[] = {{Icon::ArrowUp, {80, 66}}, {Icon::ArrowLeft, {22, 10}}, {Icon::ArrowDown, {80, 10}}, {Icon::ArrowRight, {138, 10}}};
    for (const Dir& d : dirs) {
        Button* b = CreateIconButton(root, d.icon, ButtonStyle::Secondary, 54);
        At(b, {0, 0}, d.pos);
    }
}

}  // namespace

void BuildUIDemo(Context& ctx) {
    // A bit of 3D behind the UI: a sky and the shop's preview stand.
    GameObject* camGo = ctx.CreateGameObject("Main Camera");
    camGo->SetTag("MainCamera");
    auto* cam = camGo->AddComponent<Camera>();
    // Everything except the preview layer, so the shop's models do not appear behind the UI.
    cam->cullingMask = ~LayerMask::Of(kPreviewLayer);
    camGo->transform().SetPosition({0, 2, -8});

    // Shared by the preview camera, which draws into it, and the shop card's RawImage, which shows
    // it.
    auto preview = std::make_shared<RenderTexture>(300, 140);
    GameObject* pcGo = ctx.CreateGameObject("Preview Camera");
    auto* pc = pcGo->AddComponent<Camera>();
    pc->targetTexture = preview;
    pc->cullingMask = LayerMask::Of(kPreviewLayer);
    pc->clearFlags = CameraClearFlags::SolidColor;
    // Matches the colour of the shop's preview stage, so the picture blends into its frame.
    pc->backgroundColor = Color(0.80f, 0.90f, 1.0f, 1);
    pc->fieldOfView = 30;
    // The preview stand is built around x 100, well away from the main camera at x 0. The camera
    // and both models must be moved together.
    pcGo->transform().SetPosition({100, 1.2f, -6});
    pcGo->transform().LookAt(Vector3{100, 0.6f, 0});
    GameObject* light = ctx.CreateGameObject("Sun");
    light->AddComponent<Light>();
    light->transform().SetEulerAngles({50, 30, 0});
    auto mat = Material::Create(Color(1.0f, 0.45f, 0.25f, 1));
    GameObject* item = ctx.CreateGameObject("Preview Item");
    // Needed on each model: without it the main camera would draw the model and the preview camera
    // would not.
    item->SetLayer(kPreviewLayer);
    item->AddComponent<MeshRenderer>(Mesh::RoundedBox({1.2f, 1.2f, 1.2f}, 0.25f, 4), mat);
    // The box's centre is half of its 1.2 height above y 0, and the ball's centre is one radius
    // up, so both stand on the same level, either side of the camera's target.
    item->transform().SetPosition({99.0f, 0.6f, 0});
    item->AddComponent<Spin>();
    GameObject* ball = ctx.CreateGameObject("Preview Ball");
    ball->SetLayer(kPreviewLayer);
    ball->AddComponent<MeshRenderer>(Mesh::Sphere(0.55f, 24, 16), Material::Create(Color(0.3f, 0.6f, 1.0f, 1)));
    ball->transform().SetPosition({101.1f, 0.55f, 0});

    // The sizes and offsets in the builders are chosen for this 1280 by 720 layout.
    GameObject* canvas = CreateCanvas(ctx, "Demo Canvas", {1280, 720}, 0.5f);
    Transform* root = &canvas->transform();
    TopBar(ctx, root);
    ShopCard(ctx, root, preview);
    MainCard(ctx, root);
    SettingsCard(ctx, root);
    Hud(ctx, root);
}

void RegisterUIDemoScene(Context& ctx) {
    // Builds nothing yet: the lambda does so when it is called, in the context it is given.
    ctx.RegisterScene("UIDemo", [](Context& c) { BuildUIDemo(c); });
}

}  // namespace engine::ui
