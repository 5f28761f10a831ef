// Rewriting names that a short-name file system refuses into 8.3 form.
#pragma once

// Characters no 8.3 name may hold; each becomes "_".
constexpr const char SHORT_NAME_SPECIALS[] = ":;,=+\"[]<>| \t";

// Rewrites a name or a path in place, component by component, into 8.3 form
// (at most 8 characters, a dot and at most 3). The text never grows.
void make_short_name(char* text);
