#include "extractor/decompress/decompressors.h"

int explode_member() { return 0; }
