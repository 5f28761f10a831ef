// ovrel's entry point: options, archive name, buffers, and the run over one archive.
#pragma once

int ovrel_main(int argc, char** argv);
int print_usage(bool error);
int run_archive();

// Applies the option arguments to `options` and checks their combinations
// (printing those messages); *archive_arg is the index of the first argument
// that is not an option. True when the command line is in error.
bool parse_options(int argc, char** argv, int* archive_arg);

// Fills archive_name and archive_size from the typed name, appending ".zip"
// when needed: 0, 9 (not found) or 10 (name too long), messages printed.
