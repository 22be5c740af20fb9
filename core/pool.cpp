/*
 * Keeps one Subpool per prefab type and moves objects between rest and use. Pool finds or creates
 * the subpool by type name; the subpool pops an object at rest, or copies its template when none
 * is left. On the way out Pool makes the object's behavior run OnActivate, and on the way back
 * OnReclaim. Objects at rest are inactive children of the subpool's holder.
 */
#include "core/pool.h"

#include <algorithm>

using eng::GameObject;
using eng::Log;

void Subpool::Awake() {
  _prefabs.clear();
  _hasStack = true;
}

int Subpool::size() const {
  if (!_hasStack) {
    Log::error("Trying to get size of null prefab stack.");
    return 0;
  }
  return static_cast<int>(_prefabs.size());
}

// A failure part way through returns false, but the copies already made stay in the list and can
// be handed out.
bool Subpool::Populate(int num) {
  if (templateObject == nullptr || templateObject->destroyed()) {
    Log::error("No template found.");
    return false;
  }
  if (!_hasStack) Awake();
  for (int i = 0; i < num; ++i) {
    GameObject* copy = scene().Instantiate(*templateObject);
    if (copy == nullptr) {
      Log::error("Could not instantiate instance. Refusing to populate further.");
      return false;
    }
    copy->setName(templateObject->name());
    // Room for every object this pool has made to be back at rest at once: taking one back when
    // its use ends never grows a list.
    ++_made;
    // Doubling keeps repeated calls from reallocating each time: with capacity 4, the fifth object
    // reserves max(5, 8) = 8.
    if (_prefabs.capacity() < _made) _prefabs.reserve(std::max(_made, 2 * _prefabs.capacity()));
    gameObject().ReserveChildren(_made);
    copy->SetParent(&gameObject(), false);
    copy->SetActive(false);
    _prefabs.emplace_back(copy);
  }
  return true;
}

// Hands out the object that came to rest last. It has no parent and is still inactive; activating
// it is left to the caller.
GameObject* Subpool::Spawn() {
  // Objects destroyed by someone else while at rest are dropped rather than handed out.
  while (!_prefabs.empty() && !_prefabs.back()) _prefabs.pop_back();
  if (size() == 0 && !Populate(1)) {
    Log::error("Failed to populate empty pool when requesting instance.");
    return nullptr;
  }
  GameObject* obj = _prefabs.back().get();
  _prefabs.pop_back();
  obj->SetParent(nullptr, true);
  return obj;
}

bool Subpool::Reclaim(GameObject* obj) {
  if (obj == nullptr || obj->destroyed()) {
    Log::error("Object to reclaim was null.");
    return false;
  }
  if (!_hasStack) Awake();
  obj->SetParent(&gameObject(), true);
  obj->SetActive(false);
  _prefabs.emplace_back(obj);
  return true;
}

void Pool::AwakeSingleton() { _subpools.clear(); }

Subpool* Pool::subpool(std::string_view type) const {
  auto it = _subpools.find(type);
  return it == _subpools.end() ? nullptr : it->second;
}

// For the type "Body" this loads "Prefabs/Body" and makes a holder named "BodyPool". The template
// hangs under the holder but is not in the list of objects at rest, so it is never handed out
// itself. On failure nothing is registered, and the next Spawn tries again.
Subpool* Pool::CreatePool(const std::string& type) {
  std::string error;
  GameObject* templ = nullptr;
  // The prefab is built inactive so that the template never runs hooks.
  if (scene().HasPrefab("Prefabs/" + type)) {
    templ = scene().LoadPrefab("Prefabs/" + type, &error, false);
  } else {
    error = "no resource at path Prefabs/" + type;
  }
  if (templ == nullptr) {
    Log::error("Could not instantiate resource of type: {0}. Exception: {1}", type, error);
    return nullptr;
  }
  GameObject* holder = scene().CreateObject(type + "Pool", &gameObject());
  auto* sub = holder->AddComponent<Subpool>();
  _subpools[type] = sub;
  templ->SetActive(false);
  templ->SetParent(holder, false);
  templ->setName(type);
  sub->templateObject = templ;
  return sub;
}

GameObject* Pool::Spawn(std::string_view type) {
  Subpool* sub = subpool(type);
  if (sub == nullptr || sub->destroyed()) {
    // Erased before the new pool is made, so that a failed CreatePool leaves no entry for the
    // destroyed one.
    if (auto it = _subpools.find(type); it != _subpools.end()) _subpools.erase(it);
    sub = CreatePool(std::string(type));
    if (sub == nullptr) return nullptr;
  }
  GameObject* obj = sub->Spawn();
  if (obj == nullptr) return nullptr;
  if (auto* b = obj->GetComponent<Behavior>()) {
    // Ready does nothing unless dirty is set. It clears the flag again, so a base OnEnable that
    // follows does not run OnActivate a second time.
    b->dirty = true;
    b->Ready();
  }
  return obj;
}

GameObject* Pool::SpawnAndAttach(std::string_view type, GameObject* parent, bool active) {
  GameObject* obj = Spawn(type);
  if (obj == nullptr) return nullptr;
  obj->SetParent(parent, false);
  obj->setLocalScale({1, 1, 1});
  // Activation comes last, so the object already has its parent and scale when it is enabled.
  obj->SetActive(active);
  return obj;
}

// The type must be the one the object was spawned with, as nothing here compares the two.
// OnReclaim runs only after the object has been accepted, when it is already inactive and under
// the holder.
bool Pool::Reclaim(std::string_view type, GameObject* obj) {
  Subpool* sub = subpool(type);
  if (sub == nullptr) {
    Log::error("Could not reclaim object of type {0} \u2013 no subpool exists.", type);
    return false;
  }
  if (!sub->Reclaim(obj)) {
    Log::error("Subpool could not reclaim object of type {0}.", type);
    return false;
  }
  if (auto* b = obj->GetComponent<Behavior>()) b->OnReclaim();
  return true;
}
