/*
 * Fills the pointer slots from the pool and records launches on the timeline, so that undoing one
 * removes its body. The slot prefab has to be registered before Awake asks the pool for it. Each
 * launch pairs a body with its occurrence, and the body's destruction drops both.
 */
#include "input/user_input.h"

#include "core/pool.h"
#include "engine/clock.h"
#include "input/user_input_fsm.h"
#include "input/user_input_hold_to_change_size.h"
#include "simulation/body.h"

void UserInput::Awake() {
  Behavior::Awake();
  _slots.clear();
  if (maxNumInputs <= 0) return;
  Pool* pool = Pool::instance();
  if (pool == nullptr) return;
  for (int i = 0; i < maxNumInputs; ++i) {
    eng::GameObject* obj = pool->SpawnAndAttach(kSlotType, &gameObject(), true);
    // Slots made before a failure stay in use.
    if (obj == nullptr) {
      eng::Log::error("UserInput: no pointer slot {0} could be made; touches beyond it are ignored.", i);
      return;
    }
    obj->setName(eng::Format("UserInputFSM [{0}]", i));
    auto* slot = obj->GetComponent<UserInputFSM>();
    if (slot == nullptr) {
      eng::Log::error("UserInput: the pooled object {0} carries no UserInputFSM.", obj->name());
      return;
    }
    slot->idx = i;
    slot->userInput = this;
    _slots.push_back(slot);
  }
}

void UserInput::AddSpawnOccurrence(Body* body) {
  if (timeline == nullptr || body == nullptr) return;
  eng::Ref<Body> launched(body);
  // The callback holds a ref, so a body that is already gone or vanishing is left alone.
  const std::uint64_t occurrence = timeline->Do(nullptr, [launched] {
    if (Body* b = launched.get(); b && !b->vanishing()) b->Destroy();
  });
  _launches.push_back({launched, occurrence});
  // One handler per body is enough, however many launches it has: ForgetLaunch erases all its
  // entries.
  if (!body->OnDestroyed.Has(this)) body->OnDestroyed.Add(this, [this](Body* b) { ForgetLaunch(b); });
}

void UserInput::ForgetLaunch(Body* body) {
  body->OnDestroyed.Remove(this);
  // The predicate also forgets the occurrence of each entry it removes, so the timeline keeps none
  // for a destroyed body.
  std::erase_if(_launches, [this, body](const Launch& l) {
    if (l.body.get() != body) return false;
    if (timeline) timeline->Forget(l.occurrence);
    return true;
  });
}

void UserInput::OnDestroy() {
  for (const Launch& l : _launches)
    if (Body* b = l.body.get()) b->OnDestroyed.Remove(this);
  _launches.clear();
}

void RegisterUserInputPrefab(eng::Scene& scene) {
  scene.RegisterPrefab(std::string("Prefabs/") + UserInput::kSlotType, [](eng::Scene& s) {
    eng::GameObject* o = s.CreateObject(UserInput::kSlotType);
    // The slot comes first among the behaviours: the pool re-activates the first one it finds.
    auto* slot = o->AddComponent<UserInputFSM>();
    auto* hold = o->AddComponent<UserInputHoldToChangeSize>();
    // Slot and hold component need each other, so they are linked once both exist.
    slot->holdToChangeSize = hold;
    hold->userInputFSM = slot;
    return o;
  });
}
