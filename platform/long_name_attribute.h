// Recording the name a file or directory should have had before it was shortened.
#pragma once

// Writes the long name as the "user.LONGNAME" extended attribute of path
// (text without terminator). 0 on success; callers ignore the answer.
int set_long_name_attribute(const char* path, const char* long_name);
