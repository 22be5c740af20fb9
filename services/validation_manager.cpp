/*
 * Checks typed texts against one shared TextCheck, built from three asset lists when the first
 * non-empty text arrives. A list that fails to load is replaced by empty text, so the check is
 * still built from the others.
 */
#include "services/validation_manager.h"

#include <string>

#include "engine/log.h"
#include "engine/resources.h"
#include "records/text_check.h"

namespace {

constexpr size_t kMaxListBytes = 8u << 20;

const TextCheck& SharedCheck() {
  // A function-local static is initialised once even with concurrent callers; a failed read is
  // therefore kept and not retried.
  static const TextCheck check = [] {
    auto words = eng::Resources::ReadText("text_check/words.txt", kMaxListBytes);
    auto tlds = eng::Resources::ReadText("text_check/tlds.txt", kMaxListBytes);
    auto names = eng::Resources::ReadText("text_check/names.txt", kMaxListBytes);
    if (!words) eng::Log::warn("The offensive-word list could not be read; typed texts are checked for addresses only.");
    if (!tlds) eng::Log::warn("The domain list could not be read; only plain web addresses are caught in typed texts.");
    if (!names) eng::Log::warn("The list of special host names could not be read; hidden-service and local addresses are not caught in typed texts.");
    return TextCheck::FromLists(words.value_or(""), tlds.value_or(""), names.value_or(""));
  }();
  return check;
}

}  // namespace

bool ValidationManager::ValidateText(std::string_view text) {
  // Returns before SharedCheck, so an empty field does not load the lists.
  if (text.empty()) return true;
  return SharedCheck().IsClean(text);
}

bool ValidationManager::IsBlank(std::string_view text) { return TextCheck::IsBlank(text); }
