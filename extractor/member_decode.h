// Methods 1 to 6 for the member being extracted: its compressed data from the
// archive input through the method's decoder into the output sink.
#pragma once
#include <cstdint>

void decode_member(uint16_t method);
