// The decompressors of methods 1 to 6. Each reads the current member's data
// through next_compressed_byte and writes through the output sink; the caller
// resets both first. Results are not used by the caller; damage shows as a bad CRC.
#pragma once

int unshrink_member();  // method 1
int unreduce_member();  // methods 2 to 5 (factor = local_header.method - 1)
