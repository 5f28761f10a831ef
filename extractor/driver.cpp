#include "extractor/driver.h"

#include "extractor/options.h"

Options options;
bool select_all = true;
char** filespecs = nullptr;

int ovrel_main(int, char**) { return 0; }
