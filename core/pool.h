#pragma once
// Object pool: inactive copies of prefab templates, handed out and taken back instead of being made
// and destroyed.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/behavior.h"

class Subpool : public Behavior {
 public:
  // The inactive copy of the resource that new objects are made from.
  eng::GameObject* templateObject = nullptr;

  void Awake() override;

  int size() const;
  bool Populate(int num);
  virtual eng::GameObject* Spawn();
  bool Reclaim(eng::GameObject* obj);

 private:
  std::vector<eng::Ref<eng::GameObject>>* prefabs() { return _hasStack ? &_prefabs : nullptr; }
  std::vector<eng::Ref<eng::GameObject>> _prefabs;
  bool _hasStack = false;
  std::size_t _made = 0;  // objects this pool has instantiated
};

class Pool : public Singleton<Pool> {
 public:
  void AwakeSingleton() override;

  // Types are looked up without building a string: pooled objects come and go every frame.
  eng::GameObject* Spawn(std::string_view type);
  eng::GameObject* SpawnAndAttach(std::string_view type, eng::GameObject* parent, bool active);
  bool Reclaim(std::string_view type, eng::GameObject* obj);
  Subpool* CreatePool(const std::string& type);

  // For inspection: the subpool of a type, or null.
  Subpool* subpool(std::string_view type) const;

 private:
  std::map<std::string, Subpool*, std::less<>> _subpools;
};
