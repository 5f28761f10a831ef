// Filespec patterns: * ? [class] and backslash escapes.
#pragma once

// True when name matches pattern; with fold set, upper-case letters of the
// pattern are compared as lower case. An unclosed class prints
// "Character class error\n" on standard output and ends the program with 1.
bool wildcard_match(const char* name, const char* pattern, bool fold);
