#pragma once
// The match chat. Every character carries one: the local player's reads the keyboard and sends
// its message to all members; every member formats and shows the lines (joined, message, kill,
// left) in one list per context that outlives scenes, at most five, each gone 30 s after it came.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/input/KeyCode.h"
#include "engine/network/Rpc.h"

namespace engine::ui { class TouchScreenKeyboard; }

namespace game {

class CharacterMotor;

// A typed line for everybody, sent by the local player's chat on its own character.
inline constexpr engine::RpcName kAddMessageR{"AddMessageR"};  // string message

class ChatController : public engine::Component, public engine::RpcReceiver {
public:
    static constexpr int MAX_MESSAGE_LENGTH = 45;
    static constexpr int MAX_LINES_COUNT = 5;
    static constexpr float DEL_FIRST_LINE_PERIOD = 30;
    // Desktop: this key opens the chat line; Return sends, Escape closes.
    static constexpr engine::KeyCode kOpenKey = engine::KeyCode::T;

    struct ChatMessage {
        std::string text;  // the formatted line
        float time = 0;    // seconds left to live
    };

    ChatController();

    // The lines of the running context, oldest first.
    static std::vector<ChatMessage>& ChatMessages();
    // The current lines in order, always MAX_LINES_COUNT of them ("" where there is none).
    static std::vector<std::string> GetChatStrings();
    // The local player's chat, or null.
    static ChatController* local();
    // Adds a line and shows the list (nothing without a game window).
    static void AddChatLine(const std::string& msg);

    std::string playerName;  // the owner's nickname, taken when the chat first starts
    engine::Ref<CharacterMotor> myPlayer;

    // Opens the keyboard with empty text (the chat button, or the open key on a desktop).
    void OpenKeyboard();
    bool keyboardOpen() const;
    // The local player types a chat line on the real keyboard now, or closed it this frame: the
    // keys are the message's.
    static bool Typing(engine::Context& ctx);
    // What is typed so far ("" when the keyboard is closed).
    std::string typedText() const;
    // How many characters a message may have with this sender's name in front.
    int MaxTypedLength() const;
    // On the victim's chat, on every member: the kill line, when the killer was a character.
    void WriteFragMsgR(int killerViewId);

    // The line formats; names and texts from players go through the markup and bad-word filter.
    static std::string JoinedLine(const std::string& nickname);
    static std::string MessageLine(const std::string& colourHex, const std::string& name, const std::string& text);
    static std::string KillLine(const std::string& killerHex, const std::string& killer, const std::string& victimHex,
                                const std::string& victim);
    static std::string LeftLine(const std::string& colourHex, const std::string& name);

    // Calls
    void AddMessageR(const std::string& message, const engine::RpcInfo& info);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool IsLocal() const;
    std::string ColourOf(const CharacterMotor* m) const;
    std::string DisplayName(const CharacterMotor* m) const;
    // Ages every line by dt; the window gets the list again when one went.
    static void AgeLines(float dt);
    static void ShowLines();
    engine::ui::TouchScreenKeyboard* keyboard_ = nullptr;
    uint64_t keyboardSession_ = 0;
    int64_t closedFrame_ = -1;
    void Forget();
    bool started_ = false;
    engine::EventToken crashedToken_;
};

}  // namespace game
