/*
 * Takes objects and components through their lives, from attaching to deferred freeing. Attaching
 * or activating leads to Awake and OnEnable and queues Start; Tick then runs that queue,
 * next-frame calls, fixed steps, Update and LateUpdate, and frees what was destroyed. The frame
 * passes rest on two shared tables, the sorted hook lists and the per-slot active flags, so a
 * change of flag, parent or destruction has to be followed by RefreshActive. While _suspendHooks
 * is above zero, trees are built silently, and a later PropagateActivation wakes the finished
 * tree.
 */
#include "engine/scene.h"

#include <algorithm>
#include <cmath>

#include "engine/frame_jobs.h"
#include "engine/log.h"

namespace eng {

namespace {
// Turns about z and leaves z alone: (1, 0) by 90 degrees gives (0, 1). Zero degrees returns the
// input exactly, with no rounding.
Vec3 Rotate(Vec3 v, float degrees) {
  if (degrees == 0.0f) return v;
  float r = degrees * kPi / 180.0f;
  float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
Vec3 Mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
Vec3 Div(Vec3 a, Vec3 b) {
  // An axis scaled to zero has no inverse; it yields 0, which keeps infinities and NaN out of the
  // transforms.
  auto d = [](float x, float y) { return y == 0.0f ? 0.0f : x / y; };
  return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}
}  // namespace

// ---------------------------------------------------------------- Component

Component::Component() : _life(std::make_shared<int>(0)) {}
Component::~Component() = default;

Scene& Component::scene() const { return _object->scene(); }
const Time& Component::time() const { return _object->scene().time(); }

bool Component::isActiveAndEnabled() const {
  return _enabled && !_destroyed && _object != nullptr && _object->activeInHierarchy();
}

void Component::setEnabled(bool value) {
  if (_enabled == value) return;
  _enabled = value;
  // On an inactive object only the flag is stored; PropagateActivation reads it when the object
  // becomes active.
  if (_object == nullptr || _destroyed || !_object->activeInHierarchy()) return;
  Scene& s = _object->scene();
  if (value) {
    s.EnableComponent(*this);
  } else {
    s.DisableComponent(*this);
  }
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Scene& scene, std::string name)
    : _scene(&scene), _name(std::move(name)), _life(std::make_shared<int>(0)) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o != nullptr; o = o->_parent)
    if (!o->_activeSelf || o->_destroyed) return false;
  return true;
}

void GameObject::SetActive(bool value) {
  if (_destroyed || _activeSelf == value) return;
  // Taken before the flag changes: under an inactive parent both readings are false, so no hook
  // runs. The table is refreshed first, so hooks already see the new state.
  bool was = activeInHierarchy();
  _activeSelf = value;
  _scene->RefreshActive(this);
  bool now = activeInHierarchy();
  if (was != now) PropagateActivation(now);
}

void GameObject::PropagateActivation(bool nowActive) {
  if (_scene->_suspendHooks > 0) return;
  // Components of this object first, then children that are themselves active.
  for (size_t i = 0; i < _components.size(); ++i) {
    // Fetched by index each time, as a hook may attach a component and make the vector reallocate.
    Component* c = _components[i].get();
    if (c->_destroyed) continue;
    if (nowActive) {
      if (!c->_awoken) _scene->AwakeComponent(*c);
      // Awake may have disabled or destroyed the component, or switched its object off, so
      // everything is tested again.
      if (c->_enabled && !c->_destroyed && activeInHierarchy()) _scene->EnableComponent(*c);
    } else {
      _scene->DisableComponent(*c);
    }
    // A hook may have changed our activation; stop propagating a state that no longer holds.
    if (activeInHierarchy() != nowActive) return;
  }
  // Walks a copy, since hooks may add, move or destroy children; the parent test below skips a
  // child that has moved away. Destroyed children are still allocated until FlushDestroyed.
  auto children = _children;
  for (GameObject* child : children)
    if (!child->_destroyed && child->_activeSelf && child->_parent == this) child->PropagateActivation(nowActive);
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
  if (parent == _parent || parent == this || _destroyed) return;
  for (GameObject* p = parent; p != nullptr; p = p->_parent)
    if (p == this) return;  // would make a cycle
  // The world placement and the old activation must be read before relinking, because they are
  // computed through the current parent chain.
  Vec3 worldPos = position();
  Vec3 worldScale = lossyScale();
  float worldRot = rotation();
  bool was = activeInHierarchy();
  if (_parent) _parent->RemoveChild(this);
  _parent = parent;
  if (parent) parent->_children.push_back(this);
  _scene->RefreshActive(this);
  if (worldPositionStays) {
    if (parent) {
      _transform.localPosition = parent->InverseTransformPoint(worldPos);
      // Local values are what the new parent lacks: world scale 2 under a parent of 4 becomes 0.5,
      // and world rotation 90 under 30 becomes 60.
      _transform.localScale = Div(worldScale, parent->lossyScale());
      _transform.localRotation = worldRot - parent->rotation();
    } else {
      _transform.localPosition = worldPos;
      _transform.localScale = worldScale;
      _transform.localRotation = worldRot;
    }
  }
  bool now = activeInHierarchy();
  if (was != now) PropagateActivation(now);
}

void GameObject::RemoveChild(GameObject* child) {
  auto it = std::find(_children.begin(), _children.end(), child);
  if (it != _children.end()) _children.erase(it);
}

GameObject* GameObject::FindChild(const std::string& name) const {
  for (GameObject* c : _children)
    if (c->_name == name) return c;
  return nullptr;
}

Vec3 GameObject::position() const {
  return _parent ? _parent->TransformPoint(_transform.localPosition) : _transform.localPosition;
}

void GameObject::setPosition(Vec3 world) {
  _transform.localPosition = _parent ? _parent->InverseTransformPoint(world) : world;
}

// Multiplies axis by axis up the chain and takes no account of rotations in between.
Vec3 GameObject::lossyScale() const {
  return _parent ? Mul(_parent->lossyScale(), _transform.localScale) : _transform.localScale;
}

float GameObject::rotation() const {
  return _parent ? _parent->rotation() + _transform.localRotation : _transform.localRotation;
}

// Scales, rotates, then moves, and hands the result to the parent. With scale 2, rotation 90 and
// position (5, 0, 0), local (1, 0, 0) becomes (2, 0, 0), (0, 2, 0), then (5, 2, 0).
Vec3 GameObject::TransformPoint(Vec3 local) const {
  Vec3 p = Rotate(Mul(local, _transform.localScale), _transform.localRotation) + _transform.localPosition;
  return _parent ? _parent->TransformPoint(p) : p;
}

// Undoes TransformPoint in reverse: outermost parent first, then move, rotation and scale. An axis
// with zero scale comes back as 0.
Vec3 GameObject::InverseTransformPoint(Vec3 world) const {
  Vec3 p = _parent ? _parent->InverseTransformPoint(world) : world;
  return Div(Rotate(p - _transform.localPosition, -_transform.localRotation), _transform.localScale);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // ListHooks sorts by object and sequence and copies the slot, so these are filled in first;
  // AddComponent has already set the hook mask.
  raw->_object = this;
  raw->_slot = _slot;
  raw->_sequence = _scene->_nextSequence++;
  _components.push_back(std::move(c));
  _scene->ListHooks(raw);
  // Under suspension or on an inactive object, Awake waits for PropagateActivation.
  if (_scene->_suspendHooks > 0 || !activeInHierarchy()) return;
  _scene->AwakeComponent(*raw);
  if (raw->_enabled && !raw->_destroyed && activeInHierarchy()) _scene->EnableComponent(*raw);
}

// ---------------------------------------------------------------- Scene

namespace {
// One per thread, so that several headless scenes can run side by side (the solver's workers).
thread_local Scene* g_current = nullptr;
}

Scene* Scene::Current() { return g_current; }
void Scene::MakeCurrent() { g_current = this; }

Scene::Scene() {
  if (g_current == nullptr) g_current = this;
}

Scene::~Scene() {
  // Destroy hooks run while every object still exists, so components may unsubscribe from others.
  for (auto& o : _objects)
    if (!o->_destroyed && o->_parent == nullptr) DestroyRecursive(o.get());
  // The lists hold plain pointers to components, so they are emptied before the owners go.
  // Services are released after the objects, so component destructors run while the services still
  // exist.
  for (auto& list : _hookLists) list.clear();
  _objects.clear();
  _services.clear();
  if (g_current == this) g_current = nullptr;
}

GameObject* Scene::CreateObject(const std::string& name, GameObject* parent) {
  _objects.push_back(std::make_unique<GameObject>(*this, name));
  GameObject* o = _objects.back().get();
  o->_sequence = _nextSequence++;
  // A slot freed by FlushDestroyed is used again, which keeps the active table as small as the
  // largest number of objects held at once. RefreshActive below overwrites whatever the slot held.
  if (_freeSlots.empty()) {
    o->_slot = static_cast<std::uint32_t>(_objectActive.size());
    _objectActive.push_back(0);
  } else {
    o->_slot = _freeSlots.back();
    _freeSlots.pop_back();
  }
  RefreshActive(o);
  if (parent) o->SetParent(parent, false);
  return o;
}

void Scene::AwakeComponent(Component& c) {
  if (c._awoken || c._destroyed) return;
  // Set before the hook, so an activation change made inside Awake cannot run it a second time.
  c._awoken = true;
  c.Awake();
  if (!c._destroyed && !c._started) _pendingStart.push_back(&c);
}

void Scene::EnableComponent(Component& c) {
  // _enabledCalled pairs the hooks: OnEnable cannot run twice without an OnDisable between, and
  // neither runs for a component that was never awoken.
  if (c._enabledCalled || c._destroyed || !c._awoken) return;
  c._enabledCalled = true;
  c.OnEnable();
}

void Scene::DisableComponent(Component& c) {
  if (!c._enabledCalled) return;
  c._enabledCalled = false;
  c.OnDisable();
}

void Scene::Destroy(GameObject* object) {
  if (object == nullptr || object->_destroyed) return;
  // Only the root is unlinked from its parent; links inside the subtree stay, so the RefreshActive
  // call at the end can reach every object below and clear its slot.
  if (object->_parent) object->_parent->RemoveChild(object);
  object->_parent = nullptr;
  DestroyRecursive(object);
  RefreshActive(object);
}

void Scene::DestroyRecursive(GameObject* o) {
  // Children go first, as their hooks may still read the parent.
  auto children = o->_children;
  for (GameObject* child : children) DestroyRecursive(child);
  for (auto& c : o->_components) {
    if (c->_destroyed) continue;
    DisableComponent(*c);
    c->_destroyed = true;
    if (c->_awoken) c->OnDestroy();
    // Dropped after OnDestroy, so a Ref to this component still resolves during its own hook and
    // reads null afterwards.
    c->_life.reset();
  }
  o->_destroyed = true;
  o->_life.reset();
  _hasDestroyed = true;
}

void Scene::DestroyComponent(Component* c) {
  if (c == nullptr || c->_destroyed) return;
  DisableComponent(*c);
  c->_destroyed = true;
  if (c->_awoken) c->OnDestroy();
  c->_life.reset();
  _hasDestroyed = true;
}

void Scene::FlushDestroyed() {
  if (!_hasDestroyed) return;
  _hasDestroyed = false;
  // Plain pointers in the start queue, hook lists and child lists are removed before the objects
  // they lead to are freed; each test reads the target's _destroyed flag.
  std::erase_if(_pendingStart, [](Component* c) { return c->_destroyed; });
  for (auto& list : _hookLists) std::erase_if(list, [](const HookEntry& e) { return e.component->_destroyed; });
  for (auto& o : _objects) {
    if (o->_destroyed) continue;
    std::erase_if(o->_children, [](GameObject* ch) { return ch->_destroyed; });
    std::erase_if(o->_components, [](const std::unique_ptr<Component>& c) { return c->_destroyed; });
  }
  // Slots are collected while the destroyed objects can still be read.
  for (auto& o : _objects)
    if (o->_destroyed) _freeSlots.push_back(o->_slot);
  std::erase_if(_objects, [](const std::unique_ptr<GameObject>& o) { return o->_destroyed; });
}

void Scene::RegisterPrefab(const std::string& path, PrefabBuilder builder) {
  // Registering a path again replaces its builder.
  for (auto& [p, b] : _prefabs)
    if (p == path) { b = std::move(builder); return; }
  _prefabs.emplace_back(path, std::move(builder));
}

bool Scene::HasPrefab(const std::string& path) const {
  return std::any_of(_prefabs.begin(), _prefabs.end(), [&](auto& e) { return e.first == path; });
}

GameObject* Scene::BuildPrefab(const std::string& path, std::optional<bool> active, std::string* error) {
  const PrefabBuilder* builder = nullptr;
  for (auto& [p, b] : _prefabs)
    if (p == path) builder = &b;
  if (builder == nullptr) {
    if (error) *error = "no resource at path " + path;
    return nullptr;
  }
  // A counter rather than a flag, so a builder may load other prefabs: inner builds stay silent,
  // and the outermost activates the whole tree.
  ++_suspendHooks;
  GameObject* root = (*builder)(*this);
  --_suspendHooks;
  if (root == nullptr) {
    if (error) *error = "the builder of " + path + " made nothing";
    return nullptr;
  }
  root->setPrefabPath(path);
  if (active) {
    // Set before activation, so a root forced inactive wakes nothing.
    root->_activeSelf = *active;
    RefreshActive(root);
  }
  if (_suspendHooks == 0 && root->activeInHierarchy()) root->PropagateActivation(true);
  return root;
}

GameObject* Scene::LoadPrefab(const std::string& path, std::string* error, std::optional<bool> active) {
  return BuildPrefab(path, active, error);
}

GameObject* Scene::Instantiate(const GameObject& original, GameObject* parent) {
  GameObject* copy = nullptr;
  if (!original.prefabPath().empty() && HasPrefab(original.prefabPath())) {
    // Holds back the activation BuildPrefab would do itself, so Awake sees the final name,
    // transform and parent. Only the root's values are carried over; the rest comes fresh from the
    // builder.
    ++_suspendHooks;
    copy = BuildPrefab(original.prefabPath(), original.activeSelf(), nullptr);
    if (copy) {
      copy->setName(original.name());
      copy->_transform = original._transform;
      if (parent) copy->SetParent(parent, false);
    }
    --_suspendHooks;
  } else {
    ++_suspendHooks;
    copy = CloneRecursive(original, parent);
    --_suspendHooks;
  }
  if (copy && _suspendHooks == 0 && copy->activeInHierarchy()) copy->PropagateActivation(true);
  return copy;
}

GameObject* Scene::CloneRecursive(const GameObject& original, GameObject* parent) {
  GameObject* copy = CreateObject(original.name(), parent);
  copy->_transform = original._transform;
  copy->_activeSelf = original._activeSelf;
  RefreshActive(copy);
  for (auto& c : original._components) {
    if (c->_destroyed) continue;
    // A component whose CloneOnto returns null is left out of the copy.
    if (Component* made = c->CloneOnto(*copy)) made->_enabled = c->_enabled;
  }
  for (GameObject* child : original._children)
    if (!child->_destroyed) CloneRecursive(*child, copy);
  return copy;
}

std::vector<GameObject*> Scene::objects() const {
  std::vector<GameObject*> out;
  out.reserve(_objects.size());
  for (auto& o : _objects)
    if (!o->_destroyed) out.push_back(o.get());
  return out;
}

// Inactive objects are passed over; among equal names the earliest created wins.
GameObject* Scene::Find(const std::string& name) const {
  for (auto& o : _objects)
    if (!o->_destroyed && o->activeInHierarchy() && o->name() == name) return o.get();
  return nullptr;
}

void Scene::AddFixedStepListener(std::function<void(float)> listener) { _fixedListeners.push_back(std::move(listener)); }

void Scene::AddFrameListener(std::function<void(float, float)> listener) { _frameListeners.push_back(std::move(listener)); }

void Scene::NextFrame(std::function<void()> fn) { _nextFrame.push_back(std::move(fn)); }

void Scene::RunStarts() {
  // Start may add components; those start in the same pass if they are ready.
  for (size_t i = 0; i < _pendingStart.size(); ++i) {
    Component* c = _pendingStart[i];
    // Components that are not active and enabled stay queued, and start in the first frame that
    // finds them ready.
    if (c->_destroyed || c->_started || !c->isActiveAndEnabled()) continue;
    c->_started = true;
    c->Start();
  }
  std::erase_if(_pendingStart, [](Component* c) { return c->_destroyed || c->_started; });
}

void Scene::ListHooks(Component* c) {
  // Objects are numbered as they are made and components as they are attached, so scene order is
  // (object number, component number); a component of a new object goes at the end.
  auto before = [](const HookEntry& a, const HookEntry& b) {
    const GameObject* x = a.component->_object;
    const GameObject* y = b.component->_object;
    if (x->_sequence != y->_sequence) return x->_sequence < y->_sequence;
    return a.component->_sequence < b.component->_sequence;
  };
  // Objects and components draw numbers from one counter. If object 1 has component 2 and object 3
  // has component 4, a later component 5 on object 1 sorts as (1,2), (1,5), (3,4).
  const HookEntry entry{c, c->_slot};
  const std::uint8_t bits[kHookListCount] = {hooks::FixedUpdate, hooks::Update, hooks::LateUpdate, hooks::Draw};
  for (int k = 0; k < kHookListCount; ++k) {
    if ((c->_hooks & bits[k]) == 0) continue;
    std::vector<HookEntry>& list = _hookLists[k];
    if (list.empty() || before(list.back(), entry)) {
      list.push_back(entry);
    } else {
      list.insert(std::upper_bound(list.begin(), list.end(), entry, before), entry);
    }
  }
}

void Scene::RefreshActive(GameObject* o) {
  RefreshActiveBelow(o, o->_parent == nullptr || o->_parent->activeInHierarchy());
}

// Passes the parent's state down, so a subtree costs one visit per object instead of a climb to
// the root for each.
void Scene::RefreshActiveBelow(GameObject* o, bool parentActive) {
  const bool active = parentActive && o->_activeSelf && !o->_destroyed;
  _objectActive[o->_slot] = active ? 1 : 0;
  for (GameObject* child : o->_children) RefreshActiveBelow(child, active);
}

void Scene::SnapshotHookList(HookList list) {
  // Taken before any hook runs, as a walk over the objects would see them: components added or
  // objects activated by a hook wait for the next pass.
  _iteration.clear();
  for (const HookEntry& e : _hookLists[list])
    if (_objectActive[e.slot] != 0) _iteration.push_back(e.component);
}

void Scene::RunHook(HookList list, void (Component::*hook)()) {
  SnapshotHookList(list);
  for (size_t i = 0; i < _iteration.size(); ++i) {
    Component* c = _iteration[i];
    // Checked again at the call, since an earlier hook in this pass may have disabled or destroyed
    // the component. One attached during Update has not started, so its first Update comes after
    // Start next frame.
    if (!c->_started || !HookReady(c)) continue;
    (c->*hook)();
  }
}

void Scene::Tick(float realDelta) {
  // The negated comparison also catches NaN, which would otherwise stay in the clocks and
  // accumulator for good.
  if (!(realDelta >= 0.0f) || !std::isfinite(realDelta)) realDelta = 0.0f;
  _time.frameCount++;
  _time.unscaledDeltaTime = realDelta;
  _time.unscaledTime += realDelta;
  _time.deltaTime = realDelta * _time.timeScale;
  _time.time += _time.deltaTime;

  RunStarts();
  if (!_nextFrame.empty()) {
    // Moved out first, so a function that calls NextFrame again is queued for the following frame,
    // not this loop.
    auto calls = std::move(_nextFrame);
    _nextFrame.clear();
    for (auto& fn : calls) fn();
  }

  _fixedAccumulator += _time.deltaTime;
  int steps = 0;
  // With steps of 0.02, a delta of 0.05 runs two and carries 0.01 over. The small tolerance lets a
  // step run when rounding leaves the sum a hair short.
  while (_fixedAccumulator >= _time.fixedDeltaTime - 1e-6f) {
    // At the default limit of 8, a delta of 0.5 runs 0.16 seconds of steps and drops the other
    // 0.34.
    if (steps == _time.maxFixedStepsPerFrame) {
      _fixedAccumulator = 0.0f;  // drop the backlog rather than spiral
      break;
    }
    _fixedAccumulator -= _time.fixedDeltaTime;
    ++steps;
    RunHook(kFixedUpdateHooks, &Component::FixedUpdate);
    for (size_t i = 0; i < _fixedListeners.size(); ++i) _fixedListeners[i](_time.fixedDeltaTime);
  }
  // The tolerance can leave the remainder slightly below zero.
  if (_fixedAccumulator < 0.0f) _fixedAccumulator = 0.0f;

  RunHook(kUpdateHooks, &Component::Update);
  for (size_t i = 0; i < _frameListeners.size(); ++i) _frameListeners[i](_time.deltaTime, _time.unscaledDeltaTime);
  RunHook(kLateUpdateHooks, &Component::LateUpdate);
  // Comes before FlushDestroyed, so objects destroyed this frame are still allocated while the
  // jobs run.
  if (FrameJobs* jobs = service<FrameJobs>()) jobs->Run();
  FlushDestroyed();
}

void Scene::Draw(DrawList& list) {
  // Unlike RunHook, this pass does not ask for _started: a component attached during Update can
  // draw in that same frame, ahead of its Start.
  SnapshotHookList(kDrawHooks);
  for (Component* c : _iteration)
    if (HookReady(c)) c->Draw(list);
}

}  // namespace eng
