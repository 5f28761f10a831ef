// Creating the directories of a member's path.
#pragma once

// 0 when the directory was made, otherwise the platform's error number.
int make_directory(const char* path);

// The platform's one-line description of a failure, preceded by the path,
// on standard error.
void print_failure(const char* path, int error);
