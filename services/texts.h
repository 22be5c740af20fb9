#pragma once
// Player-visible texts by key. A key the Strings resource lacks shows as the key itself, so a missing
// text is visible on screen and in the log (one warning per key and run) instead of a blank.
#include <string>
#include <string_view>

std::string GameText(const std::string& key);
// The same text written into `out`, which keeps its room: no allocation when the text fits.
void GameTextInto(const std::string& key, std::string& out);
// `key`'s text with {0} replaced by `arg`.
std::string GameTextFormat(const std::string& key, const std::string& arg);
// The same into `out`, reusing its room.
void GameTextFormatInto(const std::string& key, std::string_view arg, std::string& out);
// A text for a button label: the kit draws button labels upper case in the accent colour, so the
// colour tags of the texts are dropped rather than shown as upper-cased tags.
std::string ButtonText(const std::string& text);
