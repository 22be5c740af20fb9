#pragma once
// Scene objects and components: the model every game component lives in.
//
// A Scene owns GameObjects; a GameObject owns its Components. Pointers between components are
// non-owning; use Ref<T> where a pointer may outlive its target (a destroyed object reads as null).
// Destruction is deferred to the end of the frame so that pointers taken during a frame stay valid
// until then, but a destroyed object stops receiving hooks at once.
#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/math.h"

namespace eng {

class Scene;
class GameObject;
class Component;
class DrawList;

// Frame and fixed-step time of one scene.
struct Time {
  float deltaTime = 0.0f;          // scaled frame time
  float unscaledDeltaTime = 0.0f;  // real frame time
  float time = 0.0f;               // scaled time since start
  float unscaledTime = 0.0f;       // real time since start
  float fixedDeltaTime = 0.02f;    // length of one fixed step
  float timeScale = 1.0f;          // the engine's global time scale
  int maxFixedStepsPerFrame = 8;   // a stall drops time instead of spiralling
  long frameCount = 0;
};

// Liveness token shared with weak references. Expires when the owner is destroyed.
using LifeToken = std::shared_ptr<int>;

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p);  // defined below once Component and GameObject are complete
  T* get() const { return _life.expired() ? nullptr : _ptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  void reset() { _ptr = nullptr; _life.reset(); }

 private:
  T* _ptr = nullptr;
  std::weak_ptr<int> _life;
};

class Component {
 public:
  Component();
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Lifecycle hooks, in the order the scene calls them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Physics: another collider began to overlap one of this object's colliders, one being a trigger.
  virtual void OnTriggerEnter(GameObject& /*other*/) {}
  // Drawing: submit this frame's drawing. Called after LateUpdate for active, enabled components.
  virtual void Draw(DrawList& /*list*/) {}
  // Copying: a component that can be copied makes its copy on `target` and returns it.
  virtual Component* CloneOnto(GameObject& /*target*/) const { return nullptr; }

  GameObject& gameObject() const { return *_object; }
  Scene& scene() const;
  const Time& time() const;

  bool enabled() const { return _enabled; }
  void setEnabled(bool value);
  bool isActiveAndEnabled() const;
  bool destroyed() const { return _destroyed; }
  const LifeToken& life() const { return _life; }

 private:
  friend class GameObject;
  friend class Scene;
  GameObject* _object = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _enabledCalled = false;  // OnEnable ran and OnDisable has not since
  bool _destroyed = false;
  std::uint8_t _hooks = 0;      // the per-frame hooks this class overrides (Scene::HookList bits)
  std::uint32_t _slot = 0;      // its object's slot in the scene's table of active objects
  std::uint64_t _sequence = 0;  // attach order within the scene
  LifeToken _life;
};

// The per-frame hooks a component class overrides: the scene calls only those, so that a component
// without a frame hook costs nothing per frame. Read from the class itself when it is added.
namespace hooks {
enum : std::uint8_t { FixedUpdate = 1, Update = 2, LateUpdate = 4, Draw = 8 };
template <typename T>
constexpr std::uint8_t Of() {
  std::uint8_t mask = 0;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) mask |= FixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) mask |= Update;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) mask |= LateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::Draw), void (Component::*)(DrawList&)>) mask |= Draw;
  return mask;
}
}  // namespace hooks

struct Transform {
  Vec3 localPosition;
  Vec3 localScale{1.0f, 1.0f, 1.0f};
  float localRotation = 0.0f;  // degrees, counter-clockwise about z
};

class GameObject {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return _name; }
  void setName(std::string name) { _name = std::move(name); }
  Scene& scene() const { return *_scene; }

  // Activation. Changing it runs OnEnable/OnDisable on every affected component below.
  bool activeSelf() const { return _activeSelf; }
  bool activeInHierarchy() const;
  void SetActive(bool value);

  // Hierarchy. worldPositionStays keeps the world placement, otherwise the local values are kept.
  GameObject* parent() const { return _parent; }
  const std::vector<GameObject*>& children() const { return _children; }
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  // Room for at least n children without growing (grows by doubling when short).
  void ReserveChildren(std::size_t n) {
    if (_children.capacity() < n) _children.reserve(std::max(n, 2 * _children.capacity()));
  }
  GameObject* FindChild(const std::string& name) const;

  // Transform.
  Transform& transform() { return _transform; }
  const Transform& transform() const { return _transform; }
  Vec3 localPosition() const { return _transform.localPosition; }
  void setLocalPosition(Vec3 p) { _transform.localPosition = p; }
  Vec3 localScale() const { return _transform.localScale; }
  void setLocalScale(Vec3 s) { _transform.localScale = s; }
  float localRotation() const { return _transform.localRotation; }
  void setLocalRotation(float degrees) { _transform.localRotation = degrees; }
  Vec3 position() const;  // world position
  void setPosition(Vec3 world);
  Vec3 lossyScale() const;
  float rotation() const;  // world rotation in degrees
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;

  // Components.
  template <typename T, typename... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    raw->_hooks = hooks::Of<T>();
    Attach(std::move(c));
    return raw;
  }
  template <typename T>
  T* GetComponent() const {
    for (auto& c : _components)
      if (!c->_destroyed)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (T* t = GetComponent<T>()) return t;
    for (GameObject* child : _children) {
      if (!includeInactive && !child->activeSelf()) continue;
      if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : _components)
      if (!c->_destroyed)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // GetComponents without building the list, for paths that run every step.
  template <typename T, typename F>
  void ForEachComponent(F&& f) const {
    for (auto& c : _components)
      if (!c->_destroyed)
        if (auto* t = dynamic_cast<T*>(c.get())) f(t);
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

  bool destroyed() const { return _destroyed; }
  const LifeToken& life() const { return _life; }
  // Name of the prefab this object was built from, if any; copies are rebuilt from it.
  const std::string& prefabPath() const { return _prefabPath; }
  void setPrefabPath(std::string path) { _prefabPath = std::move(path); }

 private:
  friend class Scene;
  friend class Component;
  void Attach(std::unique_ptr<Component> c);
  void PropagateActivation(bool nowActive);
  void RemoveChild(GameObject* child);

  Scene* _scene;
  std::uint64_t _sequence = 0;  // creation order within the scene
  std::uint32_t _slot = 0;      // in the scene's table of active objects
  std::string _name;
  bool _activeSelf = true;
  bool _destroyed = false;
  GameObject* _parent = nullptr;
  std::vector<GameObject*> _children;
  std::vector<std::unique_ptr<Component>> _components;
  Transform _transform;
  std::string _prefabPath;
  LifeToken _life;
};

template <typename T>
Ref<T>::Ref(T* p) : _ptr(p) {
  if (p) _life = p->life();
}

// Wraps a callback so that it runs only while `owner` lives: an answer that arrives after the
// component (or object) is gone, from the HTTP client, a dialog's button or a delayed call, does
// nothing. The wrapper passes its arguments on; `f` may capture `this`, which is then safe to use.
template <typename Owner, typename F>
auto WhileAlive(const Owner& owner, F f) {
  return [life = std::weak_ptr<int>(owner.life()), f = std::move(f)](auto&&... args) mutable {
    if (!life.expired()) f(std::forward<decltype(args)>(args)...);
  };
}

// The same for a callback that answers: `otherwise` once the owner is gone.
template <typename Owner, typename F, typename R>
auto WhileAlive(const Owner& owner, F f, R otherwise) {
  return [life = std::weak_ptr<int>(owner.life()), f = std::move(f), otherwise](auto&&... args) mutable -> R {
    if (life.expired()) return otherwise;
    return f(std::forward<decltype(args)>(args)...);
  };
}

// Builds an object by resource path, e.g. "Prefabs/Body". Builders are registered by the game.
using PrefabBuilder = std::function<GameObject*(Scene&)>;

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The loaded scene: the one singletons are looked up in. A new scene becomes current when there is
  // none; destroying the current scene clears it.
  static Scene* Current();
  void MakeCurrent();

  GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr);
  // Marks the object and its children destroyed now (OnDisable, OnDestroy) and frees them at the end
  // of the frame.
  void Destroy(GameObject* object);
  void DestroyComponent(Component* component);

  // Copies an object: objects built from a prefab are rebuilt from it; otherwise the hierarchy is
  // copied with every component that can be copied. Name, transform and active flag are kept.
  GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);

  // Prefabs and resources by path.
  void RegisterPrefab(const std::string& path, PrefabBuilder builder);
  bool HasPrefab(const std::string& path) const;
  // Builds the prefab; null (with `error` set) when the path is unknown or the builder failed.
  // `active` overrides the root's active flag before any hook runs (false: no hook runs at all).
  GameObject* LoadPrefab(const std::string& path, std::string* error = nullptr, std::optional<bool> active = std::nullopt);

  // Every object, in creation order (destroyed ones excluded).
  std::vector<GameObject*> objects() const;
  GameObject* Find(const std::string& name) const;

  // The first component of class T on an active object, in creation order.
  template <typename T>
  T* FindObjectOfType() const {
    for (const auto& o : _objects) {
      if (o->_destroyed || !o->activeInHierarchy()) continue;
      if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  template <typename T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (const auto& o : _objects) {
      if (o->_destroyed || !o->activeInHierarchy()) continue;
      for (T* t : o->GetComponents<T>()) out.push_back(t);
    }
    return out;
  }

  Time& time() { return _time; }
  const Time& time() const { return _time; }

  // One frame: pending Start hooks, fixed steps from the accumulator (FixedUpdate, then the fixed-step
  // listeners such as physics), Update, frame listeners (tweens, HTTP), LateUpdate, then deferred
  // destruction. `realDelta` is real seconds since the last frame.
  void Tick(float realDelta);
  // Collects drawing from every active, enabled component.
  void Draw(DrawList& list);

  // The fixed steps count again from the start of this frame, as though it were a fresh scene's first:
  // what follows is stepped alike however long the scene ran before (a level put back to its start).
  void RestartFixedSteps();
  // Engine services hook in here: called after FixedUpdate hooks each fixed step with the step length.
  void AddFixedStepListener(std::function<void(float)> listener);
  // Called each frame after Update hooks with (scaled delta, unscaled delta).
  void AddFrameListener(std::function<void(float, float)> listener);

  // Per-scene services keyed by type, owned by the scene (physics world, tween runner, ...).
  template <typename T>
  T* service() const {
    for (auto& s : _services)
      if (s.type == std::type_index(typeid(T))) return static_cast<T*>(s.ptr.get());
    return nullptr;
  }
  template <typename T, typename... Args>
  T& AddService(Args&&... args) {
    auto holder = std::shared_ptr<T>(new T(std::forward<Args>(args)...));
    T& ref = *holder;
    _services.push_back({std::type_index(typeid(T)), std::move(holder)});
    return ref;
  }

  // Schedules `fn` to run once at the start of the next frame (after Start hooks).
  void NextFrame(std::function<void()> fn);

 private:
  friend class GameObject;
  friend class Component;
  void RunStarts();
  enum HookList { kFixedUpdateHooks, kUpdateHooks, kLateUpdateHooks, kDrawHooks, kHookListCount };
  void RunHook(HookList list, void (Component::*hook)());
  // The components of active objects on `list`, in scene order, into _iteration.
  void SnapshotHookList(HookList list);
  void ListHooks(Component* c);
  void AwakeComponent(Component& c);
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);
  void DestroyRecursive(GameObject* o);
  void FlushDestroyed();
  GameObject* CloneRecursive(const GameObject& original, GameObject* parent);
  GameObject* BuildPrefab(const std::string& path, std::optional<bool> active, std::string* error);

  struct Service {
    std::type_index type;
    std::shared_ptr<void> ptr;
  };

  std::vector<std::unique_ptr<GameObject>> _objects;
  std::vector<Component*> _pendingStart;
  std::vector<Component*> _iteration;  // reused snapshot of components for hook loops
  // Per hook, every component whose class overrides it, in scene order (object creation order,
  // then the order of the object's components): what a walk over every component would call.
  struct HookEntry {
    Component* component;
    std::uint32_t slot;  // its object's, kept beside it: a snapshot reads no object or component
  };
  std::vector<HookEntry> _hookLists[kHookListCount];
  // Whether each object is active in the hierarchy, by slot: kept current wherever an object's own
  // flag, parent or destruction changes, so that the frame's hook passes over thousands of
  // components read one dense table instead of every object.
  std::vector<std::uint8_t> _objectActive;
  std::vector<std::uint32_t> _freeSlots;
  void RefreshActive(GameObject* o);
  void RefreshActiveBelow(GameObject* o, bool parentActive);
  bool HookReady(const Component* c) const { return c->_enabled && !c->_destroyed && _objectActive[c->_slot] != 0; }
  std::uint64_t _nextSequence = 1;
  std::vector<std::function<void(float)>> _fixedListeners;
  std::vector<std::function<void(float, float)>> _frameListeners;
  std::vector<std::function<void()>> _nextFrame;
  std::vector<std::pair<std::string, PrefabBuilder>> _prefabs;
  std::vector<Service> _services;
  Time _time;
  float _fixedAccumulator = 0.0f;
  bool _hasDestroyed = false;
  int _suspendHooks = 0;  // while building or copying objects, hooks wait for the activation pass
};

}  // namespace eng
