// One line typed on standard input, for the programs' questions.
#pragma once

// Reads up to and including the next line feed, byte by byte from the handle
// itself, so that nothing after the line is taken and the next question reads
// the next line. Keeps the first `keep` characters in dest, terminated, and
// drops the line feed and the rest. False at end of input before any
// character; dest is then left as it was.
bool read_console_line(char* dest, int keep);
