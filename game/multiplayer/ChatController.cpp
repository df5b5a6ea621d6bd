/*
 * Keeps one list of timed chat lines per context and shows it in the match window. A controller
 * sits beside a character's motor and writes the lines for joining and being killed; the local
 * player's one also reads the keyboard, ages the list and writes the leaving line. Typed text is
 * not added directly: Update sends it to all members as an RPC, and AddMessageR adds it on
 * arrival. Start must have run first, as it claims the local slot and subscribes to the crash
 * event.
 */
#include "game/multiplayer/ChatController.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "game/core/GameContext.h"
#include "engine/input/Input.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/ui/Font.h"
#include "engine/ui/Widgets.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/core/Match.h"
#include "game/localization/Localization.h"
#include "game/match/GameController.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/services/GeneralUtils.h"
#include "net/Log.h"

namespace game {

namespace {

// Held by the context and not by a controller, so lines stay on screen after the character that
// caused them is destroyed.
struct ChatState {
    std::vector<ChatController::ChatMessage> messages;
    engine::Ref<ChatController> local;
};

ChatState& S() { return CurrentContext().Static<ChatState>(); }

// The table's text, or the English one when the table lacks the key (tests without data).
std::string Text(std::string_view key, std::string_view fallback) {
    std::string s = LocalizatioManager::GetStringByKey(key);
    return s == kNotFoundText || s.empty() ? std::string(fallback) : s;
}

// The first `limit` characters (code points) of a UTF-8 text.
std::string CutTo(const std::string& text, int limit) {
    if (limit <= 0) return {};
    if (engine::ui::Utf8Length(text) <= static_cast<size_t>(limit)) return text;
    std::string out;
    int n = 0;
    // Counting code points and not bytes keeps a multi-byte letter whole: "äöü" with limit 2 gives
    // "äö", which is four bytes.
    for (uint32_t cp : engine::ui::DecodeUtf8(text)) {
        if (n++ >= limit) break;
        engine::ui::AppendUtf8(out, cp);
    }
    return out;
}

// The name goes into the markup as it is, so callers pass it through RemoveTagsAndBadWords first;
// a tag inside it could otherwise end the colour early.
std::string Bold(const std::string& hex, const std::string& name) {
    return "<b><color=#" + hex + ">" + name + "</color></b>";
}

}  // namespace

ChatController::ChatController() { RegisterRpc(kAddMessageR, &ChatController::AddMessageR); }

std::vector<ChatController::ChatMessage>& ChatController::ChatMessages() { return S().messages; }

ChatController* ChatController::local() { return S().local.get(); }

std::vector<std::string> ChatController::GetChatStrings() {
    // The result has MAX_LINES_COUNT entries however few messages there are; the spare ones stay
    // empty.
    std::vector<std::string> lines(MAX_LINES_COUNT);
    const auto& messages = ChatMessages();
    for (size_t i = 0; i < messages.size() && i < lines.size(); ++i) lines[i] = messages[i].text;
    return lines;
}

void ChatController::ShowLines() {
    if (IMatchWindow* w = CurrentMatchWindow(CurrentContext())) w->SetChatText(GetChatStrings());
}

void ChatController::AddChatLine(const std::string& msg) {
    // Without a match window the line is dropped, not kept for later.
    if (!CurrentMatchWindow(CurrentContext())) return;
    auto& messages = ChatMessages();
    // The second value is the line's remaining life in seconds, which AgeLines counts down.
    messages.push_back({msg, DEL_FIRST_LINE_PERIOD});
    while (messages.size() > static_cast<size_t>(MAX_LINES_COUNT)) messages.erase(messages.begin());
    ShowLines();
}

// The list is shared, so only the local controller's Update calls this; a call from each character
// would make lines vanish several times too fast.
void ChatController::AgeLines(float dt) {
    auto& messages = ChatMessages();
    bool removed = false;
    // Walking backwards means an erase shifts only entries already handled. A line with 0.01 s
    // left and a dt of 0.016 falls to -0.006 and goes; one at exactly 0 stays for another frame.
    for (size_t i = messages.size(); i-- > 0;) {
        messages[i].time -= dt;
        if (messages[i].time < 0) {
            messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    if (removed) ShowLines();
}

std::string ChatController::JoinedLine(const std::string& nickname) {
    return GeneralUtils::RemoveTagsAndBadWords(nickname) + " " + Text("chat_joined", "joined game");
}

std::string ChatController::MessageLine(const std::string& colourHex, const std::string& name, const std::string& text) {
    return Bold(colourHex, GeneralUtils::RemoveTagsAndBadWords(name)) + " : " + GeneralUtils::RemoveTagsAndBadWords(text);
}

std::string ChatController::KillLine(const std::string& killerHex, const std::string& killer, const std::string& victimHex,
                                     const std::string& victim) {
    return Bold(killerHex, GeneralUtils::RemoveTagsAndBadWords(killer)) + " " + Text("chat_killed", "killed") + " " +
           Bold(victimHex, GeneralUtils::RemoveTagsAndBadWords(victim));
}

std::string ChatController::LeftLine(const std::string& colourHex, const std::string& name) {
    return Bold(colourHex, GeneralUtils::RemoveTagsAndBadWords(name)) + " " + Text("chat_left", "has left game!");
}

// The person's own chat: the one whose character was the local player's when it started. A
// character handed to this member when its player left is not.
bool ChatController::IsLocal() const { return started_ && S().local.get() == this; }

// White stands in when there is no game controller or no motor to take a team from.
std::string ChatController::ColourOf(const CharacterMotor* m) const {
    const GameController* gc = GameController::instance();
    const engine::Color c = gc && m ? gc->GetTeamColor(m->myTeam) : engine::Color::white();
    return GeneralUtils::ColorToHex(engine::Color32(c));
}

std::string ChatController::DisplayName(const CharacterMotor* m) const {
    if (!m) return playerName;
    if (const auto* v = m->GetComponent<engine::NetworkView>(); v && m->playerInfo.name == "Player")
        return ReadInstantiationData(v->instantiationData()).playerName;  // not applied yet on a fresh copy
    return m->playerInfo.name;
}

void ChatController::Start() {
    if (!CurrentMatchWindow(context())) {
        // started_ is still false here, so OnDestroy returns at once and writes no leaving line.
        context().Destroy(this);  // the menu's preview character has no chat
        return;
    }
    started_ = true;
    myPlayer = GetComponent<CharacterMotor>();
    const auto* view = GetComponent<engine::NetworkView>();
    if (CharacterMotor* m = myPlayer.get())
        crashedToken_ = m->PlayerCrashed.Subscribe([this](CharacterMotor* victim) {
            // A direct call, not an RPC: the line is built on this member from the killer id its
            // own copy of the victim holds.
            if (victim && victim->health) WriteFragMsgR(victim->health->lastKillerId);
        });
    // Read here, not from the character: it may not have taken its values yet.
    const CharacterLoadout loadout = ReadInstantiationData(view ? view->instantiationData() : net::ValueArray{});
    // Bots run by this member are isMine too, so without the isBot test one of them could take the
    // slot from the person's chat.
    if (view && view->isMine() && !loadout.isBot) S().local = this;
    // A view with no owning actor gets no joined line and leaves playerName unset, but the crash
    // subscription above stays.
    if (!view || view->ownerActorNr() == 0) return;
    // The owner's nickname, but a bot's own name (its owner is the master) and, before the
    // nickname reaches the room, the name the character was created with.
    std::string nickname;
    if (auto* net = engine::GetNetwork(context()); net && !loadout.isBot)
        if (const net::ActorInfo* owner = net->client().FindActor(view->ownerActorNr())) nickname = owner->nickname;
    if (nickname.empty()) nickname = loadout.playerName;
    playerName = GeneralUtils::RemoveTagsAndBadWords(nickname);
    AddChatLine(JoinedLine(playerName));
}

void ChatController::OnDestroy() {
    if (!started_) return;
    // The handler captures `this`, so it must be gone before this controller is, as the motor may
    // still raise the event.
    if (CharacterMotor* m = myPlayer.get()) m->PlayerCrashed.Unsubscribe(crashedToken_);
    // Not while the link is being mended: the character comes back with the room.
    const MultiplayerController* mc = MultiplayerController::instance();
    // This must come before the slot is reset below, because IsLocal compares against it.
    if (IsLocal() && GameController::instance() && !(mc && mc->resumingRoom()))
        AddChatLine(LeftLine(ColourOf(myPlayer.get()), playerName));
    if (S().local.get() == this) S().local.Reset();
}

int ChatController::MaxTypedLength() const {
    // The name and one more character count towards the limit: a six-letter name leaves
    // MAX_MESSAGE_LENGTH - 7. A very long name gives 0, not a negative length.
    return std::max(0, MAX_MESSAGE_LENGTH - 1 - static_cast<int>(engine::ui::Utf8Length(playerName)));
}

void ChatController::OpenKeyboard() {
    if (!IsLocal()) return;
    keyboard_ = engine::ui::TouchScreenKeyboard::Open(context(), "");
    // The session number tells this opening from a later one made by another field, even if the
    // pointer is the same.
    keyboardSession_ = keyboard_->session();
}

bool ChatController::keyboardOpen() const {
    return keyboard_ && keyboard_->session() == keyboardSession_ && keyboard_->active();
}

// Still true for the rest of the frame in which the keyboard closed, so the key press that ended
// the typing can be told from a game command. An on-screen keyboard does not count.
bool ChatController::Typing(engine::Context& ctx) {
    auto* s = ctx.FindStatic<ChatState>();
    const ChatController* c = s ? s->local.get() : nullptr;
    if (!c || engine::ui::TouchScreenKeyboard::onScreen(ctx)) return false;
    return c->keyboardOpen() || c->closedFrame_ == ctx.time().frameCount;
}

void ChatController::Forget() {
    keyboard_ = nullptr;
    closedFrame_ = context().time().frameCount;
}

std::string ChatController::typedText() const { return keyboardOpen() ? keyboard_->text : std::string(); }

void ChatController::Update() {
    if (!IsLocal()) return;
    engine::Context& ctx = context();
    if (keyboard_ && keyboard_->session() != keyboardSession_) keyboard_ = nullptr;  // another field took it
    if (!keyboard_ && !engine::ui::TouchScreenKeyboard::current(ctx) && !engine::ui::TouchScreenKeyboard::onScreen(ctx) &&
        engine::Input::Of(ctx).GetKeyDown(kOpenKey)) {
        // IsLocal was checked at the top, so this does not return early and keyboard_ is set for
        // the lines below.
        OpenKeyboard();
        // The open key's own letter is not the message's first.
        keyboard_->Tick(ctx);
        keyboard_->text.clear();
    } else if (keyboard_) {
        keyboard_->Tick(ctx);
        // Done is tested before inactive, so a finished text is sent and not discarded as a
        // cancelled one.
        if (keyboard_->done()) {
            // Copied first, because Forget drops the pointer to the keyboard.
            const std::string text = keyboard_->text;
            Forget();
            if (!text.empty())
                if (auto* view = GetComponent<engine::NetworkView>()) view->RPC(kAddMessageR, net::RpcTarget::All, text);
        } else if (!keyboard_->active()) {
            Forget();  // Escape, or the keyboard was closed
        } else {
            // Trimmed on each frame of typing, so surplus characters disappear as they are
            // entered.
            keyboard_->text = CutTo(keyboard_->text, MaxTypedLength());
        }
    }
    AgeLines(ctx.time().deltaTime);
}

void ChatController::AddMessageR(const std::string& message, const engine::RpcInfo& info) {
    if (message.empty()) return;
    // Only the character's owner speaks for it.
    const auto* view = GetComponent<engine::NetworkView>();
    if (!view || info.sender != view->ownerActorNr()) {
        context().log().Warn("chat: a line on view {} from member {}, not its owner, dropped", view ? view->viewID() : 0,
                             info.sender);
        return;
    }
    // Cut again on receipt, so the limit does not depend on the sender's keyboard. The cut comes
    // before the tags are stripped, so markup counts towards it.
    AddChatLine(MessageLine(ColourOf(myPlayer.get()), DisplayName(myPlayer.get()), CutTo(message, MAX_MESSAGE_LENGTH)));
}

// This controller belongs to the victim; the killer is looked up by view id, and ids of 0 or below
// mean nobody.
void ChatController::WriteFragMsgR(int killerViewId) {
    auto* net = engine::GetNetwork(context());
    engine::NetworkView* view = net && killerViewId > 0 ? net->FindView(killerViewId) : nullptr;
    CharacterMotor* killer = view ? view->GetComponent<CharacterMotor>() : nullptr;
    if (!killer) return;  // a fall, an explosion of nobody's: no line
    AddChatLine(KillLine(ColourOf(killer), DisplayName(killer), ColourOf(myPlayer.get()), DisplayName(myPlayer.get())));
}

}  // namespace game
