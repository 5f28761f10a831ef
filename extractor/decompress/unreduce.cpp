#include "extractor/decompress/decompressors.h"

int unreduce_member() { return 0; }
