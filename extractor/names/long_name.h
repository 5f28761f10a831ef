// The name a shortened file or directory should have had.
#pragma once

#include "common/counted_string.h"

// Set by each acceptability test of mapname: the name just tested was refused
// and has been shortened. The test of a member's last component decides
// whether close_output_file records long_name on the file.
extern bool long_name_needed;
// The last component before shortening (after the character mapping).
extern char long_name[MAX_NAME_LENGTH + 1];
