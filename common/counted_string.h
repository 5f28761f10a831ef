// Length-counted fields behind the fixed records: names, extra fields, comments.
#pragma once
#include <cstdint>

enum CountedStringMode : int { skip = 0, display = 1, name = 2, extra = 3 };

constexpr int MAX_NAME_LENGTH = 1024;

extern char entry_name[MAX_NAME_LENGTH + 1];
extern uint8_t* extra_data;  // the last non-empty extra field read in extra mode, or null

// 0 done, 1 a name was cut to 1024 bytes, 51 the archive ended inside the field.
int read_counted_string(uint32_t length, int mode);
