/*
 * Storage for the refused name that mapname leaves to be recorded.
 */
#include "extractor/names/long_name.h"

bool long_name_needed = false;
char long_name[MAX_NAME_LENGTH + 1];
