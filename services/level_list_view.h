#pragma once
// What the managers need of a level list of the drawer: the records of its buttons, its refresh and
// the event raised after each successful refresh, and opening one of its levels by id. The level
// lists implement it.
#include <functional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "records/records.h"

class LevelListView {
 public:
  virtual ~LevelListView() = default;

  // The records of the buttons shown, in button order.
  virtual std::vector<LevelData> buttonRecords() const = 0;
  // Fetches the records and rebuilds the buttons; `callback` (optional) gets whether it did.
  virtual void Refresh(std::function<void(bool)> callback) = 0;
  virtual eng::Event<>& refreshSuccessEvent() = 0;
  // Opens the first button's level with this id; false when there is none or it cannot be played.
  virtual bool OpenLevelWithId(const std::string& id) = 0;
};
