#pragma once
// The base of every game component, and the scene singletons that managers derive from.
#include <string>
#include <typeindex>
#include <unordered_map>

#include "engine/log.h"
#include "engine/scene.h"

class Behavior : public eng::Component {
 public:
  // OnActivate is still due for this component.
  bool dirty = true;

  // The base enable hook runs Ready(); an override that skips the base does it itself if needed.
  void OnEnable() override { Ready(); }

  // Runs OnActivate once per activation (first enable after construction, or a hand-out by the pool).
  void Ready() {
    if (!dirty) return;
    OnActivate();
    dirty = false;
  }

  virtual void OnActivate() {}
  virtual void OnReclaim() {}
};

// "Namespace.Class" for a type, or just "Class" in the global namespace.
std::string QualifiedTypeName(const std::type_info& type);

// Per-scene cache of found singletons.
class SingletonRegistry {
 public:
  static SingletonRegistry* Of(eng::Scene* scene);
  eng::Ref<Behavior>& slot(std::type_index t) { return _instances[t]; }

 private:
  std::unordered_map<std::type_index, eng::Ref<Behavior>> _instances;
};

// The first active component of `scene` that implements the interface I, found on first use and
// remembered like a singleton (a destroyed one counts as absent); null when the scene has none.
// Lower layers reach what a higher one provides through such interfaces.
template <typename I>
I* FindImplementation(eng::Scene* scene) {
  SingletonRegistry* registry = SingletonRegistry::Of(scene);
  if (registry == nullptr) return nullptr;
  eng::Ref<Behavior>& cached = registry->slot(std::type_index(typeid(I)));
  if (Behavior* b = cached.get()) return dynamic_cast<I*>(b);
  I* found = scene->FindObjectOfType<I>();
  if (auto* b = dynamic_cast<Behavior*>(found)) cached = eng::Ref<Behavior>(b);
  return found;
}

template <typename TBehavior>
class Singleton : public Behavior {
 public:
  // The one instance in the loaded scene, found on first use; null (with an error logged) if the scene
  // has none. A destroyed instance counts as absent, so the next call searches again.
  static TBehavior* instance() {
    if (TBehavior* found = find()) return found;
    eng::Log::error("An instance of type {0} is needed in the scene, but none was found.",
                    QualifiedTypeName(typeid(TBehavior)));
    return nullptr;
  }

  // The same lookup without the error, for services a scene may leave out on purpose.
  static TBehavior* find() {
    eng::Scene* scene = eng::Scene::Current();
    SingletonRegistry* registry = SingletonRegistry::Of(scene);
    if (registry != nullptr) {
      eng::Ref<Behavior>& cached = registry->slot(std::type_index(typeid(TBehavior)));
      if (Behavior* b = cached.get()) return static_cast<TBehavior*>(b);
      if (TBehavior* found = scene->FindObjectOfType<TBehavior>()) {
        cached = eng::Ref<Behavior>(static_cast<Behavior*>(found));
        static_cast<Singleton<TBehavior>*>(found)->AwakeSingleton();
        return found;
      }
    }
    return nullptr;
  }

  virtual void AwakeSingleton() {}
};
