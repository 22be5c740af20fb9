#pragma once
// The sandbox's own check of typed creation info: no offensive word from the shipped lists and
// nothing that reads as a web or mail address. A text without any of them (the empty text too) is
// accepted. Used until the level flow's validation manager is linked in its place.
#include <string>
#include <string_view>

// Loads assets/text_check/words.txt and tlds.txt once per process; an unreadable list is logged and
// checks only what the other list and the address patterns catch.
bool CreationTextAcceptable(std::string_view text);
