// Whether the file system accepts a name at all, whatever exists under it.
#pragma once

// 0 when the file system refuses the name's form or length, 1 otherwise
// (also when no file of that name exists). Creates nothing.
unsigned name_is_creatable(const char* name);
