// Filespec patterns: * ? [class] and backslash escapes.
#pragma once
#include <cstdint>

// True when the whole name matches the whole pattern; with fold set,
// upper-case letters of the pattern outside classes are compared as lower
// case. An unclosed class reached with a name character left prints
// "Character class error\n" on standard output and ends the program with 1.
bool wildcard_match(const char* name, const char* pattern, bool fold);

// The same answers (and the same class errors) by plain recursion without
// memory: the reference that the fast path above is tested against.
bool wildcard_match_plain(const char* name, const char* pattern, bool fold);

// Matches the class at the pattern's "[" against the name's first character
// and, on a hit, the rest of the name against the rest of the pattern.
int16_t match_char_class(const char* name, const char* pattern, bool fold);

// One class item at *cursor (a character or a range lo-hi); advances the cursor.
void parse_class_range(const char** cursor, uint8_t* lo, uint8_t* hi);

// One possibly escaped character at *cursor: "\c" is c, "\101" is octal.
uint8_t parse_class_char(const char** cursor);
