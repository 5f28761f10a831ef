#include "extractor/listing.h"

int list_members() { return 0; }
