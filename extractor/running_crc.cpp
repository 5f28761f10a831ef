#include "extractor/running_crc.h"

uint32_t running_crc = 0xFFFFFFFFu;

void update_crc32(const uint8_t* bytes, int64_t count)
{
    if (count <= 0) return;
    running_crc = crc32_update_fast(running_crc, bytes, size_t(count));
}
