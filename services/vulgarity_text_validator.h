#pragma once
// Marks an input field invalid while its text holds an offensive word or an address, as the player
// types; the publishing flow checks the same texts again before any upload.
#include "core/behavior.h"
#include "ui/text_field.h"

class VulgarityTextValidator : public Behavior, public ui::TextFieldValidator {
 public:
  // The field checked; handed over by the field itself, which owns or outlives this validator.
  ui::TextField* inputField = nullptr;

  void Init(ui::TextField& field) override;
  bool IsTextValid() override;
};
