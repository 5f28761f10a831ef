/*
 * Passes the command line to ovrel_main and returns its result as exit status.
 */
#include "extractor/driver.h"

int main(int argc, char** argv) { return ovrel_main(argc, argv); }
