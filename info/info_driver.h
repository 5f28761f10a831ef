// quovane's entry point: command line, archive name, buffers, the run over one archive.
#pragma once

int info_main(int argc, char** argv);
int info_usage(bool error);  // 0, or 10 with the screen on standard error
int report_archive();
