/*
 * Applies the body panels' input to one edited body and tells listeners when it changed. body()
 * decides the target on each call: the selected body while its reference resolves, otherwise the
 * factory's template. Setters write straight to that body and then raise OnEdited, which is how
 * panels learn to read the values back. Colour has its own path through UpdateColor, which type
 * changes, the random colour switch and the factory's spawn event share.
 */
#include "sandbox/body_editor.h"

#include <random>

#include "sandbox/sandbox_text.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"
#include "ui/control.h"

Body* BodyEditor::body() const {
  if (Body* b = _selectedBody.get()) return b;
  return bodyFactory ? bodyFactory->templateBody : nullptr;
}

float BodyEditor::mass() const { return body() ? body()->mass() : 0.0f; }
float BodyEditor::radius() const { return body() ? body()->radius() : 0.0f; }
float BodyEditor::effect() const { return body() ? body()->effect() : 0.0f; }
int BodyEditor::type() const { return body() ? static_cast<int>(body()->type()) : 0; }
std::string BodyEditor::description() const {
  return body() && body()->type() == Body::Type::BlackHole ? "BLACK HOLE" : "PLANET";
}
bool BodyEditor::fixedPosition() const { return body() && !body()->dynamic(); }
int BodyEditor::goal() const { return body() ? body()->goal : 0; }
bool BodyEditor::isTemplate() const { return _selectedBody.get() == nullptr; }

// The old body is deselected before the new one is marked, so passing the same body again leaves
// it selected. Null returns editing to the template, and UpdateUI then disables the delete button.
void BodyEditor::setSelectedBody(Body* value) {
  if (Body* old = _selectedBody.get()) old->setSelected(false);
  _selectedBody = eng::Ref<Body>(value);
  if (value) value->setSelected(true);
  UpdateUI();
}

void BodyEditor::setRandomColor(bool value) {
  _randomColor = value;
  UpdateColor();
}

void BodyEditor::UpdateUI() {
  if (deleteButton) deleteButton->interactable = !isTemplate();
  OnEdited.Invoke();
}

// Black is forced on a black hole before random colour is considered. With random colour off, a
// planet keeps the colour it has.
void BodyEditor::UpdateColor() {
  Body* b = body();
  if (!b) return;
  if (b->type() == Body::Type::BlackHole) {
    b->setColor({0, 0, 0, 1});
  } else if (_randomColor) {
    ResourceManager* resources = ResourceManager::instance();
    const std::vector<eng::Color> palette = resources ? resources->colors() : std::vector<eng::Color>{};
    // An empty palette must be skipped: size() - 1 would wrap round to a huge index.
    if (!palette.empty()) {
      static thread_local std::mt19937 rng{std::random_device{}()};
      std::uniform_int_distribution<size_t> pick(0, palette.size() - 1);
      b->setColor(palette[pick(rng)]);
    }
  }
  OnEdited.Invoke();
}

void BodyEditor::OnTypeChanged(int value) {
  if (value < 0) return;
  Body* b = body();
  if (!b) return;
  if (value > static_cast<int>(Body::Type::InertPlanet)) {
    eng::Log::error("There is no body type {0}.", value);
    return;
  }
  b->setType(static_cast<Body::Type>(value));
  UpdateColor();
}

void BodyEditor::OnFixedPositionChanged(bool value) {
  Body* b = body();
  if (!b) return;
  // The argument means fixed, the opposite of dynamic, so equal values mean a real change: true on
  // a moving body shows the toast, true on a body already fixed does not.
  if (value == b->dynamic())
    SandboxToast(scene(), SandboxText(value ? "sandbox_helptext_fixed_position_true" : "sandbox_helptext_fixed_position_false"));
  b->setDynamic(!value);
  OnEdited.Invoke();
}

void BodyEditor::OnMassChanged(float value) {
  if (Body* b = body()) b->setMass(value);
  OnEdited.Invoke();
}

void BodyEditor::OnRadiusChanged(float value) {
  if (Body* b = body()) b->setRadius(value);
  OnEdited.Invoke();
}

void BodyEditor::OnGravityChanged(float value) {
  if (Body* b = body()) b->setEffect(value);
  OnEdited.Invoke();
}

void BodyEditor::OnGoalChanged(float value) {
  // The goal control gives whole steps, but any value is taken toward zero.
  if (Body* b = body()) b->goal = static_cast<int>(value);
  OnEdited.Invoke();
}

void BodyEditor::OnColorChanged(int index) {
  Body* b = body();
  ResourceManager* resources = ResourceManager::instance();
  if (!b || !resources) return;
  const std::vector<eng::Color> palette = resources->colors();
  if (index < 0 || static_cast<size_t>(index) >= palette.size()) return;
  if (b->type() != Body::Type::BlackHole) b->setColor(palette[static_cast<size_t>(index)]);
  OnEdited.Invoke();
}

// Reads the selection and not body(), so that the template is not destroyed when nothing is
// selected.
void BodyEditor::OnDestroyClicked() {
  if (Body* b = _selectedBody.get()) b->Destroy();
  setSelectedBody(nullptr);
}

// Recolours after a spawn, so with random colour on and the template being edited, the next new
// body gets a fresh pick.
void BodyEditor::OnSpawned() {
  if (!sandboxOpen || sandboxOpen()) UpdateColor();
}

void BodyEditor::Listen() {
  if (_listening || !bodyFactory) return;
  bodyFactory->OnSpawned.Add(this, [this](Body*) { OnSpawned(); });
  _listening = true;
}

void BodyEditor::OnEnable() {
  Behavior::OnEnable();
  Listen();
}

// Clearing the flag lets the next OnEnable subscribe again.
void BodyEditor::OnDisable() {
  if (_listening && bodyFactory) bodyFactory->OnSpawned.Remove(this);
  _listening = false;
}

void BodyEditor::PrepareTemplate() {
  if (Body* t = bodyFactory ? bodyFactory->templateBody : nullptr) {
    t->setDynamic(true);
    t->setEffect(1.0f);
    t->setAbsorbing(false);
    t->setMass(1.0f);
    t->setRadius(0.12f);
    t->setSelected(false);
  }
  // Also picks a colour at once, through UpdateColor.
  setRandomColor(true);
  UpdateUI();
}

void BodyEditor::Start() {
  Listen();
  UpdateUI();
}
