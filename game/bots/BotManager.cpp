/*
 * Moves the number of running bots toward a target, adding or removing at most one each frame, and
 * only on the master client. Update drives it all: it ends a pause that is due, takes over bots
 * another member created, gives its own bots a controller, tidies pending_, then compares the
 * count with the target. A bot this member creates waits in pending_ until the game controller
 * lists it and still counts as running, so a slow start does not lead to extra bots.
 */
#include "game/bots/BotManager.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "game/arena/ArenaScript.h"
#include "game/bots/BotController.h"
#include "game/catalog/DataModel.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/core/MatchState.h"
#include "game/match/GameController.h"

namespace game {

namespace {

// The fallback covers both a missing property and one that does not read as an integer. The result
// has no range check, so callers clamp it.
int RoomInt(net::Client& client, const char* key, int fallback) {
    const net::Value* v = client.RoomProperty(key);
    int64_t n = 0;
    return v && v->AsInteger(n) ? static_cast<int>(n) : fallback;
}

// An empty list gives null and uses up no random draw. The pointer leads into the list itself, so
// it holds only while the list is unchanged.
template <class T> const T* Pick(engine::Random& rng, const std::vector<T>& list) {
    return list.empty() ? nullptr : &list[static_cast<size_t>(rng.Range(0, static_cast<int>(list.size())))];
}

}  // namespace

BotSettings& GetBotSettings(engine::Context& ctx) { return ctx.Static<BotSettings>(); }

int DefaultBotCount(GameMode mode) { return mode == GameMode::PvP || mode == GameMode::TeamFight ? 5 : 0; }


int BotManager::TargetCount() const {
    engine::Context& ctx = const_cast<BotManager*>(this)->context();
    auto* net = engine::GetNetwork(ctx);
    if (!net || !net->client().InRoom() || !net->client().IsMasterClient()) return 0;
    net::Client& client = net->client();
    if (client.OfflineMode()) {
        const BotSettings& s = GetBotSettings(ctx);
        // A set offlineCount wins over the mode's default even when it is 0.
        return std::clamp(s.offlineCount.value_or(DefaultBotCount(GetMatchState(ctx).gameType)), 0, kMaxBots);
    }
    // Persons come before bots. With 10 places, 9 bots wanted and 3 active persons, min(9, 10 - 3)
    // gives 7; a fourth person makes it 6 and Update removes one bot. The last clamp turns a
    // negative remainder into 0.
    const int wanted = std::clamp(RoomInt(client, kRoomBotsKey, 0), 0, kMaxBots);
    int persons = 0;
    for (const net::ActorInfo& a : client.Actors())
        if (!a.inactive) ++persons;
    return std::clamp(std::min(wanted, static_cast<int>(client.MaxPlayers()) - persons), 0, kMaxBots);
}

// Bots already marked for destruction are left out, so they are not counted, paused or picked for
// removal again.
std::vector<CharacterMotor*> BotManager::Bots() const {
    std::vector<CharacterMotor*> out;
    if (const GameController* gc = GameController::instance())
        for (const auto& r : gc->OtherPlayers)
            if (CharacterMotor* m = r.get(); m && m->isBot() && !m->gameObject().destroyPending()) out.push_back(m);
    return out;
}

std::vector<CharacterMotor*> BotManager::PendingBots() const {
    std::vector<CharacterMotor*> out;
    for (const auto& r : pending_)
        if (engine::GameObject* go = r.get(); go && !go->destroyPending())
            if (CharacterMotor* m = go->GetComponent<CharacterMotor>()) out.push_back(m);
    return out;
}

void BotManager::Awake() {
    // The callback holds this object's pointer, so the token must be kept for OnDestroy to
    // unsubscribe with.
    matchEndToken_ = GameController::MatchFinidhed().Subscribe([this] { PauseOwnBots(); });
}

void BotManager::OnDestroy() { GameController::MatchFinidhed().Unsubscribe(matchEndToken_); }

void BotManager::PauseOwnBots() {
    bool any = false;
    for (CharacterMotor* bot : Bots())
        if (bot->isMine()) {
            bot->EnterPauseMode();
            any = true;
        }
    // The timer starts only if a bot was parked here. Another match end during the pause sets it
    // anew.
    if (any) pauseUntil_ = context().time().time + kBotPauseSeconds;
}

void BotManager::ResumeOwnBots() {
    // Cleared first, so that Update calls this once per pause and pausing() turns false.
    pauseUntil_ = -1;
    for (CharacterMotor* bot : Bots())
        if (bot->isMine() && bot->health && bot->health->isInPauseMode) {
            bot->OutFromPauseMode();
            bot->ResetOnPlayAgain();
        }
}

void BotManager::Update() {
    engine::Context& ctx = context();
    // This stands before the master check, so bots this member still owns come back even when the
    // rest of Update is skipped.
    if (pauseUntil_ >= 0 && ctx.time().time >= pauseUntil_) ResumeOwnBots();
    auto* net = engine::GetNetwork(ctx);
    GameController* gc = GameController::instance();
    // Bots join once the person's own character and the match start exist, as a person would.
    if (!net || !gc || !gc->OurPlayer || !gc->isJoinedRoom || !net->client().IsMasterClient()) return;
    const int me = net->client().LocalActor();
    std::vector<CharacterMotor*> mine;
    for (CharacterMotor* bot : Bots()) {
        const engine::NetworkView* v = bot->view();
        if (!v || !bot->isMine()) continue;
        // The old copy stays out of mine and its replacement goes into pending_, so a successful
        // handover leaves the running count as it was.
        if (!net->client().OfflineMode() && v->creatorActorNr() != me) {
            TakeOver(*bot);  // handed over by a master that left
            continue;
        }
        // A bot without a controller is one this member has not driven yet. The index moves on
        // here and not in AddBot, so a taken-over bot gets a new index too.
        if (!bot->GetComponent<BotController>()) {
            const BotSettings& s = GetBotSettings(ctx);
            const int index = nextIndex_++;
            BotDifficulty difficulty = s.difficulty;
            if (!net->client().OfflineMode())
                difficulty = static_cast<BotDifficulty>(std::clamp(RoomInt(net->client(), kRoomBotDifficultyKey, 1), 0, 2));
            auto* ctl = bot->gameObject().AddComponent<BotController>(difficulty, SeedFor(index));
            if (ctl && s.scriptedBrain) ctl->scriptedBrain = s.scriptedBrain;
        }
        mine.push_back(bot);
    }
    // An entry leaves when its object is gone or when the bot has turned up in mine. Without the
    // second test a listed bot would be counted twice below.
    std::erase_if(pending_, [&](const engine::Ref<engine::GameObject>& r) {
        const engine::GameObject* go = r.get();
        if (!go || go->destroyPending()) return true;
        return std::any_of(mine.begin(), mine.end(), [&](CharacterMotor* m) { return &m->gameObject() == go; });
    });
    const int target = TargetCount();
    // With a target of 5, 3 listed and 1 pending, running is 4 and one bot is added; the next
    // frame sees 5 and does nothing. Removal waits until pending_ is empty, which also means mine
    // has at least one bot for RemoveBot to take.
    const int running = static_cast<int>(mine.size() + pending_.size());
    if (running < target) AddBot();
    else if (pending_.empty() && running > target) RemoveBot(mine);
}

std::uint64_t BotManager::SeedFor(int index) {
    const BotSettings& s = GetBotSettings(context());
    // The draw is made at most once and kept, so the bots of one scene share the same base.
    if (!s.seed && !sceneSeed_) sceneSeed_ = context().random().NextUInt();
    return s.seed.value_or(*sceneSeed_) + static_cast<std::uint64_t>(index);
}

// The new bot goes to the smaller team, counting persons and bots alike: 2 against 1 gives TeamB,
// and a tie gives TeamA. Pending bots are counted separately because OtherPlayers does not hold
// them yet.
TeamID BotManager::TeamForNewBot() const {
    if (GetMatchState(const_cast<BotManager*>(this)->context()).gameType != GameMode::TeamFight) return TeamID::None;
    int a = 0, b = 0;
    auto count = [&](const CharacterMotor* m) {
        if (!m || m->gameObject().destroyPending()) return;
        if (m->myTeam == TeamID::TeamA) ++a;
        else if (m->myTeam == TeamID::TeamB) ++b;
    };
    if (const GameController* gc = GameController::instance()) {
        count(gc->OurPlayer.get());
        for (const auto& r : gc->OtherPlayers) count(r.get());
    }
    for (CharacterMotor* m : PendingBots()) count(m);
    return b < a ? TeamID::TeamB : TeamID::TeamA;
}

void BotManager::AddBot() {
    engine::Context& ctx = context();
    auto* net = engine::GetNetwork(ctx);
    // A name no bot in the room has yet, in list order.
    std::vector<std::string> taken;
    for (CharacterMotor* bot : Bots()) taken.push_back(bot->loadout.playerName);
    for (CharacterMotor* bot : PendingBots()) taken.push_back(bot->loadout.playerName);
    std::string name;
    int slot = 0;
    // The slot is used again below to seed the look, so for one base seed and catalog the same
    // name draws the same look. If every name is taken, it ends at kBotNames.size().
    for (; slot < static_cast<int>(kBotNames.size()); ++slot)
        if (std::find(taken.begin(), taken.end(), kBotNames[slot]) == taken.end()) {
            name = std::string(kBotNames[slot]);
            break;
        }
    if (name.empty()) name = "Bot " + std::to_string(taken.size() + 1);
    // The look and the guns drawn from the catalog, repeatably for the run's seed.
    engine::Random rng(SeedFor(slot) ^ 0x9e3779b97f4a7c15ull);
    // All draws come from one generator in a fixed order, so moving or adding one changes what the
    // later ones give for the same seed. An empty catalog list leaves its id empty.
    std::string skin, hat, shoes, eyes, smile;
    std::vector<std::string> guns;
    if (const DataModel* dm = DataModel::instance()) {
        if (const SkinData* s = Pick(rng, dm->Skins)) skin = s->shopItem.id;
        if (const CatalogEntry* e = Pick(rng, dm->Hats)) hat = e->shopItem.id;
        if (const CatalogEntry* e = Pick(rng, dm->Shoes)) shoes = e->shopItem.id;
        if (const CatalogEntry* e = Pick(rng, dm->Eyes)) eyes = e->shopItem.id;
        if (const CatalogEntry* e = Pick(rng, dm->Smiles)) smile = e->shopItem.id;
        // The first weapon (the one everybody starts with) and one more.
        if (!dm->Weapons.empty()) guns.push_back(dm->Weapons.front().shopItem.id);
        // Drawing the first weapon again leaves the bot with just that one. Calling front() is
        // valid here because a non-null w means the list had entries, so the first weapon was
        // already pushed.
        if (const WeaponEntry* w = Pick(rng, dm->Weapons); w && w->shopItem.id != guns.front())
            guns.push_back(w->shopItem.id);
    }
    const TeamID team = TeamForNewBot();
    // The order is fixed: TakeOver overwrites index 7, the bot value, and keeps the others as they
    // are.
    net::ValueArray data = {net::Value(skin),  net::Value(hat),  net::Value(shoes),
                            net::Value(eyes),  net::Value(smile), net::Value(name),
                            net::Value(static_cast<int32_t>(team)), BotInstantiationValue(guns)};
    ArenaScript* arena = ArenaScript::instance();
    const GameController* gc = GameController::instance();
    const engine::Vector3 spawn =
        arena ? arena->GetRandomRespawnPoint(gc ? gc->CharacterPositions() : std::vector<engine::Vector3>{})
              : engine::Vector3::zero();
    // On failure nothing enters pending_, so the count stays short and Update tries again on a
    // later frame.
    engine::GameObject* bot = net->Instantiate("PlayerPrefab", spawn, engine::Quaternion::identity(), 0, std::move(data));
    if (!bot) ctx.log().Error("bots: the bot \"{}\" could not be created", name);
    else pending_.emplace_back(bot);
}

void BotManager::RemoveBot(const std::vector<CharacterMotor*>& mine) {
    // The newest goes first; in the team mode, one of the larger team.
    CharacterMotor* pick = mine.back();
    if (GetMatchState(context()).gameType == GameMode::TeamFight) {
        int a = 0, b = 0;
        // Only this member's bots are compared, not persons. With 3 in TeamA and 2 in TeamB, the
        // last TeamA bot in the list goes; a tie also picks TeamA.
        for (const CharacterMotor* m : mine) (m->myTeam == TeamID::TeamA ? a : b)++;
        const TeamID larger = a >= b ? TeamID::TeamA : TeamID::TeamB;
        for (auto it = mine.rbegin(); it != mine.rend(); ++it)
            if ((*it)->myTeam == larger) {
                pick = *it;
                break;
            }
    }
    if (auto* net = engine::GetNetwork(context())) net->Destroy(&pick->gameObject());
}

void BotManager::TakeOver(CharacterMotor& bot) {
    engine::Context& ctx = context();
    auto* net = engine::GetNetwork(ctx);
    const engine::NetworkView* v = bot.view();
    if (!net || !v) return;
    // The same values, with the counts so far, created again by this member; the handed copy goes
    // in the same frame, so every member swaps one for the other.
    net::ValueArray data = v->instantiationData();
    // Makes sure index 7 exists even if the values came shorter.
    data.resize(8);
    const CharacterHealth* h = bot.health.get();
    data[7] = BotInstantiationValue(bot.loadout.botGuns, h ? h->FragsCount : 0, h ? h->DeathsCount : 0);
    // Pose and name are copied before Destroy, because the old bot is not read after it.
    const engine::Vector3 pos = bot.transform().position();
    const engine::Quaternion rot = bot.transform().rotation();
    const std::string name = bot.loadout.playerName;
    net->Destroy(&bot.gameObject());
    engine::GameObject* fresh = net->Instantiate("PlayerPrefab", pos, rot, 0, std::move(data));
    if (!fresh) {
        ctx.log().Error("bots: the bot \"{}\" could not be taken over", name);
        return;
    }
    pending_.emplace_back(fresh);
    ctx.log().Info("bots: took \"{}\" over from the last master", name);
}

}  // namespace game
