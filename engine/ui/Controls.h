#pragma once
// Ready-made widgets in the game's look, built from the parts above (like a designer's prefabs):
//
//   GameObject* canvas = CreateCanvas(ctx, "Menu");                  // 1280x720 reference, + EventSystem
//   Image* card = CreatePanel(&canvas->transform(), "Card", theme.panel);
//   Button* play = CreateButton(&card->transform(), "Play", ButtonStyle::Primary, {260, 84});
//   play->onClick.Subscribe([&] { ... });
//
// Every creator returns the main component; its RectTransform is centred in the parent with the
// given size (move it with Place/Stretch afterwards).
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Vector2.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Theme.h"
#include "engine/ui/Widgets.h"

namespace engine {
class Context;
class GameObject;
class Transform;
}  // namespace engine

namespace engine::ui {

class ScrollRect;

// A screen-filling canvas scaled from a reference resolution; makes the EventSystem if there is none.
GameObject* CreateCanvas(Context& ctx, const std::string& name, Vector2 referenceResolution = {1280, 720}, float match = 0.5f,
                         int sortingOrder = 0);
GameObject* CreateObject(Transform* parent, const std::string& name, Vector2 size = {100, 100});
// A rounded card with a soft drop shadow.
Image* CreatePanel(Transform* parent, const std::string& name, Color color, Vector2 size = {400, 300}, bool shadow = true);
Image* CreateImage(Transform* parent, const std::string& name, SpritePtr sprite, Color color, Vector2 size);
Text* CreateText(Transform* parent, const std::string& text, float size = 28, Color color = Color::white(),
                 TextAnchor alignment = TextAnchor::MiddleCenter, bool bold = false, Vector2 box = {300, 60});
Image* CreateIcon(Transform* parent, Icon icon, float size = 48, Color color = Color::white());
Button* CreateButton(Transform* parent, const std::string& label, ButtonStyle style = ButtonStyle::Primary, Vector2 size = {260, 84},
                     float fontSize = 32);
// A round button with an icon (pause, settings, chat).
Button* CreateIconButton(Transform* parent, Icon icon, ButtonStyle style = ButtonStyle::Secondary, float size = 84);
Toggle* CreateToggle(Transform* parent, const std::string& label, bool isOn = false, Vector2 size = {300, 56});
Slider* CreateSlider(Transform* parent, float value = 0.5f, Vector2 size = {360, 44});
InputField* CreateInputField(Transform* parent, const std::string& placeholder, int characterLimit = 0, Vector2 size = {420, 72});
// A clipped, scrolling list whose content is a vertical layout sized to its rows.
ScrollRect* CreateScrollView(Transform* parent, Vector2 size, float spacing = 10);
Dropdown* CreateDropdown(Transform* parent, const std::vector<std::string>& options, Vector2 size = {320, 64});

// ---- used by the widgets
// The open list of a dropdown, on top of everything (with a blocker that closes it).
GameObject* BuildDropdownList(Dropdown& dropdown, std::function<void(int)> choose);
void ShowKeyboardPanel(Context& ctx, TouchScreenKeyboard& keyboard);
void HideKeyboardPanel(Context& ctx);

}  // namespace engine::ui
