#include "extractor/driver.h"

int ovrel_main(int, char**) { return 0; }
