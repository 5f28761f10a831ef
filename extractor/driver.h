// ovrel's entry point: options, archive name, buffers, and the run over one archive.
#pragma once

int ovrel_main(int argc, char** argv);
int print_usage(bool error);
int run_archive();
