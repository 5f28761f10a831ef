#include "extractor/output_sink.h"

#include <unistd.h>

#include <cstring>

#include "common/crc32.h"
#include "extractor/options.h"

uint8_t* output_buffer = nullptr;
int32_t output_count = 0;
int64_t flushed_total = 0;
int output_handle = -1;
int write_error_state = 0;
char answer_buffer[9];

void reset_output_sink()
{
    flushed_total = 0;
    output_count = 0;
    running_crc = 0xFFFFFFFFu;
    memset(output_buffer, 0, OUTPUT_SIZE);
}

int drain_output()
{
    if (write_error_state != 0) {
        flushed_total += output_count;
        output_count = 0;
        return 50;
    }
    if (output_count == 0) return 0;
    update_crc32(output_buffer, output_count);
    if (!options.test) {
        ssize_t w = write(output_handle, output_buffer, size_t(output_count));
        (void)w;
    }
    flushed_total += output_count;
    output_count = 0;
    return 0;
}

void put_output_run(const uint8_t* bytes, int32_t n)
{
    if (output_count + n < OUTPUT_SIZE) {
        memcpy(output_buffer + output_count, bytes, size_t(n));
        output_count += n;
        return;
    }
    for (int32_t i = 0; i < n; i++) put_output_byte(bytes[i]);
}

int open_output_file() { return 1; }

bool read_answer()
{
    answer_buffer[0] = 0;
    return false;
}
