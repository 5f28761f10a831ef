/*
 * Hands the command line to info_main and returns its status to the system.
 */
#include "info/info_driver.h"

int main(int argc, char** argv) { return info_main(argc, argv); }
