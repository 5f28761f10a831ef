#include "extractor/extract_pass.h"

int extract_members() { return 0; }
