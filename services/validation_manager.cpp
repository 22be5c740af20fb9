#include "services/validation_manager.h"

#include <string>

#include "engine/log.h"
#include "engine/resources.h"
#include "records/text_check.h"

namespace {

constexpr size_t kMaxListBytes = 8u << 20;

const TextCheck& SharedCheck() {
  static const TextCheck check = [] {
    auto words = eng::Resources::ReadText("text_check/words.txt", kMaxListBytes);
    auto tlds = eng::Resources::ReadText("text_check/tlds.txt", kMaxListBytes);
    if (!words) eng::Log::warn("The offensive-word list could not be read; typed texts are checked for addresses only.");
    if (!tlds) eng::Log::warn("The domain list could not be read; only plain web addresses are caught in typed texts.");
    return TextCheck::FromLists(words.value_or(""), tlds.value_or(""));
  }();
  return check;
}

}  // namespace

bool ValidationManager::ValidateText(std::string_view text) {
  if (text.empty()) return true;
  return SharedCheck().IsClean(text);
}
