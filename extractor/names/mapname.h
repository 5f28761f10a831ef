// Turning a member's name into the local path it is extracted under.
#pragma once

// Longest local path; longer ones are cut (a warning).
constexpr int MAX_PATH_LENGTH = 260;

enum MapnameResult : int {
    MAPNAME_OK = 0,
    MAPNAME_TRUNCATED = 1,    // cut to MAX_PATH_LENGTH, warning printed
    MAPNAME_NO_DIRECTORY = 2, // a directory is missing and may not be made; nothing printed
    MAPNAME_FAILED = 3,       // reason printed
};

// Maps entry_name in place to a path below the current directory, making
// the missing directories when create_dirs is set.
int mapname(bool create_dirs);
