// Standard output as both programs check it: a report, listing or member
// that could not be written must not end in success.
#pragma once

// Prints "error:  cannot write to standard output: %s\n" once per run, with
// the description of the first failure seen (error when it is the first).
void report_standard_output_error(int error);

// Flushes standard output and remembers the first failure seen on it
// (ferror or a failed flush), with errno as it stood then. False once
// standard output has failed.
bool flush_standard_output();

// The last check of a run: flushes, reports a failure not yet reported, and
// answers status raised to 50 when standard output failed.
int finish_standard_output(int status);

// For repeated runs in one process: forgets the failure and clears stdout's
// error flag.
void reset_standard_output_state();
