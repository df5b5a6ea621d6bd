#pragma once
// The match controller of a map scene: creates the local player's networked character, agrees on
// the match start through the room property "st", cuts the shared clock into periods of
// `levelDuration` seconds and ends a match at each boundary in the fighting modes, keeps the two
// team scores equal on all members, and tracks the other players' characters.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Vector3.h"
#include "engine/network/Rpc.h"
#include "game/core/GameTypes.h"
#include "game/core/Match.h"

namespace engine { class NetworkView; }

namespace game {

class CharacterMotor;

struct TeamsScores {
    int TeamAScore = 0;
    int TeamBScore = 0;
};

struct PlayerConfigData {
    std::string SelectedSkinIndex;  // a skin id, despite the name
    std::string SelectedGunID;
    std::string HatId;
    std::string ShoesIndex;         // a shoes id
    int ArmorIndex = 0;
    std::string SelectedEyesID;
    std::string SelectedSmileID;
};

struct SavedGameItem {
    uint8_t id = 0;          // stored, not used when rebuilding
    uint8_t categoryId = 0;
    std::string templateName;
    engine::Vector3 position;
    engine::Vector3 rotation;  // Euler degrees
};

struct SavedGameInfo {
    std::string title;
    std::string sceneName;
    // Present (even empty) when this member creates the game from a saved map.
    std::optional<std::vector<SavedGameItem>> items;
};

struct GameConfigData {
    double levelDuration = 200;
    SavedGameInfo savedGame;
    GameMode gameMode() const;
};

// One character's line of the scores list.
struct CharacterScore {
    std::string name;
    bool bot = false;
    TeamID team = TeamID::None;
    int frags = 0;
    int deaths = 0;  // as this member saw them
    int killed = 0;  // deaths another character caused
    float moved = 0; // metres walked on the ground plane while alive, as this member saw it
    bool alive = true;
    float deadFor = 0;  // seconds since it was last seen alive (0 while alive)
    std::string weapon;  // the gun in hand (empty: none)
    engine::Vector3 position;
};

// Both team scores, from the member whose kill changed them, the master to a newcomer, or the
// master's reset at a two-team match end.
inline constexpr engine::RpcName kSyncTeamScore{"SyncTeamScore"};  // int teamA, int teamB
// Zombie survival: the master says the room is down (int score: whole seconds held out); anybody
// asks the master to play again; the master starts the fresh survival (double shared-clock start).
inline constexpr engine::RpcName kSurvivalOverR{"SurvivalOverR"};
inline constexpr engine::RpcName kSurvivalRestartAskR{"SurvivalRestartAskR"};
inline constexpr engine::RpcName kSurvivalRestartR{"SurvivalRestartR"};

class GameController : public engine::Component, public engine::RpcReceiver, public IMatch {
public:
    static constexpr float globalScaleKoeff = ::game::globalScaleKoeff;
    static constexpr double kMatchEndDelay = 0.82;
    static constexpr double kSavedMapRebuildDelay = 1.5;
    static constexpr int kClockWaitFrames = 300;

    GameController();

    static GameController* instance();
    static GameConfigData& gameConfigData();
    static PlayerConfigData& playerConfigData();
    static bool isMobile();
    static engine::Event<CharacterMotor*>& NewPlayerJoined();
    static engine::Event<CharacterMotor*>& PlayerDisconnected();
    static engine::Event<>& MatchFinidhed();
    // Zombie survival: every character of the room down at once (the score), and the fresh
    // survival after play again (its shared-clock start).
    static engine::Event<int>& SurvivalOver();
    static engine::Event<double>& SurvivalRestarted();

    std::vector<engine::Ref<CharacterMotor>> OtherPlayers;
    engine::Ref<CharacterMotor> OurPlayer;
    double TimeUntilTheEndOfLevel = 0;
    CameraMode cameraMode = CameraMode::FPS;  // a match starts in first person
    TeamsScores teamScores;
    bool isJoinedRoom = false;
    double gameStartTime = 0;
    int prevMatchIndex = -1;
    int matchIndex = -1;
    bool survivalOver = false;  // zombie survival: the room is down, waiting for play again
    int survivalEnds = 0;       // how often the room went down in this scene
    int lastSurvivalScore = 0;
    IMatchWindow* window = nullptr;  // the scene's game window, when there is one

    void OnCompletlyConnected();
    void OnOtherPlayerConnected(CharacterMotor* otherPlayer);
    void OnOtherPlayerDisconnected(CharacterMotor* otherPlayer);
    void IncreaseThisGuyFragsCount(int himViewId);
    void OnMakingFrag(TeamID teamMaked);
    void OnClickPlayAgain();
    void GoToMainMenu();
    bool IsTeamMate(TeamID teamId) const;
    // Where every character this member knows stands (its own and the other members'), but
    // `except`: the places a respawn must avoid.
    std::vector<engine::Vector3> CharacterPositions(const CharacterMotor* except = nullptr) const;
    engine::Color GetTeamColor(TeamID teamId) const;
    // Every character this member knows, the local player first, then in order of appearance.
    std::vector<CharacterScore> Scores() const;

    // IMatch: what the characters ask of the match.
    bool InFirstPerson() const override { return cameraMode == CameraMode::FPS; }
    engine::GameObject* LocalCharacterObject() const override;
    std::vector<engine::Vector3> CharacterPositionsExcept(const engine::GameObject* except) const override;

    // The period clock; runs every frame (public so tests can step it on a given clock).
    void CheckMatchEndTime(double sharedClock);
    // Agrees on the match start through "st" (normally started once the local player exists).
    void BeginStartTime() { StartSequence(StartTimeSequence()); }

    // Zombie survival, on the master every frame: when every character this member knows (players
    // and bots alike) is down at the same time, the survival is over for the whole room.
    void CheckSurvivalEnd(double sharedClock);
    // Play again after a survival: asks the master for a fresh survival.
    void AskSurvivalRestart();

    // Calls
    void SyncTeamScore(int teamAScore, int teamBscore);
    void SurvivalOverR(int score, const engine::RpcInfo& info);
    void SurvivalRestartAskR(const engine::RpcInfo& info);
    void SurvivalRestartR(double start, const engine::RpcInfo& info);

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    engine::Sequence MatchStart();
    engine::Sequence CompletlyConnected();
    engine::Sequence StartTimeSequence();
    engine::Sequence MatchEnd();
    engine::Sequence RebuildSavedMap(std::vector<SavedGameItem> items);
    void CreateLocalPlayer();
    void DeactivateSceneSpawnables();
    bool IsMaster() const;
    void RestartSurvival();
    // This member's own characters (its player and its bots).
    std::vector<CharacterMotor*> OwnCharacters() const;
    // After a saved map's rebuild: whoever of ours stands inside a rebuilt object goes to a free
    // respawn point.
    void MoveOwnCharactersOutOfSandboxObjects();
public:
    // Whether a saved map may create this template: only the catalog's sandbox objects, never a
    // character or a manager that an edited text names.
    static bool IsSpawnableTemplate(std::string_view templateName);
private:
    engine::NetworkView* view() const;
    double SharedClock() const;
    // Adds up each character's walk this frame (respawn jumps left out).
    void TrackWalking();
    struct Walk;
    const Walk* WalkOf(const CharacterMotor* m) const;
    struct Walk {
        engine::Ref<CharacterMotor> who;
        engine::Vector3 last;
        bool wasAlive = false;
        float total = 0;
        double aliveAt = 0;  // shared clock, the last frame seen alive
    };
    std::vector<Walk> walks_;
    engine::EventToken joinedToken_, leavingToken_, killToken_, fragToken_;
    bool matchStartBegun_ = false;
    bool survivalStood_ = false;  // somebody was up since the survival (re)started
    bool completlyConnectedRunning_ = false;
};

}  // namespace game
