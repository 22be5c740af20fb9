/*
 * Sorts code points by fixed Unicode ranges and keeps no state. Direction gives digits as left to
 * right, so code that looks for a paragraph's direction must also ask IsDigit, as
 * StartsRightToLeft does. Attaches is a separate question: a mark may have a direction of its own
 * here, yet callers are expected to keep it with the character before it.
 */
#include "engine/text_direction.h"

#include <string_view>

#include "engine/text.h"
#include "engine/utf8.h"

namespace eng {
namespace text_detail {

bool IsDigit(uint32_t cp) {
  return (cp >= '0' && cp <= '9') || (cp >= 0x0660 && cp <= 0x0669) || (cp >= 0x06F0 && cp <= 0x06F9);
}

namespace {

bool IsRtlLetter(uint32_t cp) {
  // Both digit ranges lie inside 0x0590 to 0x08FF below, so they must be ruled out first;
  // otherwise U+0665 would count as a right-to-left letter.
  if ((cp >= 0x0660 && cp <= 0x0669) || (cp >= 0x06F0 && cp <= 0x06F9)) return false;  // digits read left to right
  return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
}

}  // namespace

Dir Direction(uint32_t cp) {
  if (IsRtlLetter(cp)) return Dir::Rtl;
  if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) return Dir::Ltr;
  if ((cp >= 0x0660 && cp <= 0x0669) || (cp >= 0x06F0 && cp <= 0x06F9)) return Dir::Ltr;
  // The multiplication and division signs sit among the Latin letters but are symbols, so they
  // stay neutral.
  if (cp >= 0x00C0 && cp <= 0x024F && cp != 0xD7 && cp != 0xF7) return Dir::Ltr;
  if ((cp >= 0x0370 && cp <= 0x052F) || (cp >= 0x1E00 && cp <= 0x1FFF) || (cp >= 0x3040 && cp <= 0x9FFF) ||
      (cp >= 0xAC00 && cp <= 0xD7AF))
    return Dir::Ltr;
  // Whatever no range names, such as spaces and ASCII punctuation, ends up here.
  return Dir::Neutral;
}

bool Attaches(uint32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x0483 && cp <= 0x0489) || (cp >= 0x0591 && cp <= 0x05BD) ||
         cp == 0x05BF || cp == 0x05C1 || cp == 0x05C2 || cp == 0x05C4 || cp == 0x05C5 || cp == 0x05C7 ||
         (cp >= 0x0610 && cp <= 0x061A) || (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670 ||
         (cp >= 0x06D6 && cp <= 0x06ED) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         cp == 0x200C || cp == 0x200D || (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0020 && cp <= 0xE007F) ||
         (cp >= 0xE0100 && cp <= 0xE01EF);
}

}  // namespace text_detail

bool StartsRightToLeft(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    const uint32_t cp = CodepointAt(text, i, n);
    const text_detail::Dir d = text_detail::Direction(cp);
    // Digits are passed over: "12" followed by a Hebrew letter gives true, while "12" alone falls
    // through to false.
    if (d != text_detail::Dir::Neutral && !text_detail::IsDigit(cp)) return d == text_detail::Dir::Rtl;
    i += n;
  }
  return false;
}

}  // namespace eng
