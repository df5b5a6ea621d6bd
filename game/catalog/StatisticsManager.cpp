/*
 * Stores experience through DataModel, then raises an event held in the current context, so a
 * listener that reads the total sees the new value.
 */
#include "game/catalog/StatisticsManager.h"

#include "engine/core/Context.h"
#include "game/catalog/DataModel.h"
#include "game/persistence/Prefs.h"

namespace game {

namespace {
struct StatisticsStatics {
    engine::Event<> ExpChanged;
};
}  // namespace

engine::Event<>& StatisticsManager::ExpChanged() { return CurrentContext().Static<StatisticsStatics>().ExpChanged; }

void StatisticsManager::AddExp(int val) {
    DataModel::AddExp(val);
    auto& e = ExpChanged();
    if (!e.empty()) e.Raise();
}

}  // namespace game
