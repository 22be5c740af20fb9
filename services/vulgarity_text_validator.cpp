#include "services/vulgarity_text_validator.h"

#include "services/validation_manager.h"

void VulgarityTextValidator::Init(ui::TextField& field) { inputField = &field; }

bool VulgarityTextValidator::IsTextValid() {
  // Before Init there is no text to object to.
  if (!inputField) return true;
  if (ValidationManager::ValidateText(inputField->text())) return true;
  inputField->invalidMessage = "Text is invalid.";
  return false;
}
