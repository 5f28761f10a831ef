#include "extractor/decompress/decompressors.h"

int unshrink_member() { return 0; }
