// Where every byte ovrel produces for a member goes: an 8192-byte buffer,
// drained into the CRC and the output.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t OUTPUT_SIZE = 8192;

extern uint8_t* output_buffer;  // OUTPUT_SIZE + 1 bytes, allocated by the driver
extern int32_t output_count;    // bytes stored since the last flush, 0 to 8192
extern int64_t flushed_total;   // bytes of the member already taken by drain_output
extern int output_handle;       // the created file or a duplicate of standard output
extern int write_error_state;   // 0 none, 1 answered "y", 2 any other answer
extern char answer_buffer[9];

int drain_output();      // 0, or 50 when write_error_state is or becomes non-zero
int open_output_file();  // 0, or 1 after "\n%s:  cannot create\n"
void reset_output_sink();  // start of a member: counters, CRC preset

// output_handle becomes a duplicate of standard output (-c, -p). There is no
// binary mode to set here, and a failed duplicate is not reported here: the
// first write then fails, which reports it and ends the pass.
void open_standard_output();

inline void put_output_byte(uint8_t b)
{
    output_buffer[output_count++] = b;
    if (output_count == OUTPUT_SIZE) drain_output();
}

// Stores n bytes; a flush happens exactly when the count reaches 8192.
void put_output_run(const uint8_t* bytes, int32_t n);

// The same as put_output_run for a run of any length: whole blocks from a
// mark on are handed on in one stretch, as if each had been drained alone.
void put_output_stretch(const uint8_t* bytes, size_t count);

// The stored copy: every byte of the member's compressed data into the sink,
// stopping at a write error. The fast path reads and writes in large
// stretches and flushes as if each 8192-byte block had been drained on its
// own; the plain one stores one byte at a time.
void copy_stored_member();
void copy_stored_member_plain();

// Reads one line from standard input into answer_buffer (first 8 characters);
// at end of input the buffer is left empty. Returns false at end of input.
bool read_answer();
