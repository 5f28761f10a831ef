#include "extractor/member_decode.h"

#include "common/archive_input.h"
#include "common/zip_records.h"
#include "extractor/decompress/decode_call.h"
#include "extractor/decompress/explode.h"
#include "extractor/decompress/unreduce.h"
#include "extractor/decompress/unshrink.h"
#include "extractor/output_sink.h"

// Compressed bytes taken from the archive at once.
constexpr uint32_t INPUT_PIECE = 16384;

static uint8_t input_piece[INPUT_PIECE];

// One decoder of each kind, reused for every member of its method.
static UnshrinkDecoder unshrink_decoder;
static UnreduceDecoder unreduce_decoder;
static ExplodeDecoder explode_decoder;

// Feeds a decoder until it stops. Its output lands in the sink's buffer,
// which is drained exactly when it holds 8192 bytes, as a byte-by-byte store
// would drain it; the input ends when the archive yields no more bytes of
// the member.
template <class Decoder>
[[maybe_unused]] static int run_decoder(Decoder& d, int (*decode)(Decoder&, DecodeCall&))
{
    DecodeCall c{input_piece, 0, false, nullptr, 0};
    for (;;) {
        if (c.in_left == 0 && !c.in_done) {
            uint32_t got = take_compressed_bytes(input_piece, INPUT_PIECE);
            c.in = input_piece;
            c.in_left = got;
            c.in_done = got == 0;
        }
        c.out = output_buffer + output_count;
        c.out_left = size_t(OUTPUT_SIZE - output_count);
        int result = decode(d, c);
        output_count = OUTPUT_SIZE - int32_t(c.out_left);
        if (output_count == OUTPUT_SIZE) drain_output();
        if (result != DECODE_MORE) return result;
    }
}

void decode_member(uint16_t method)
{
    if (method == 1) {
        // The data's end alone stops it: the member's size is not looked at.
        unshrink_start(unshrink_decoder, NO_OUTPUT_LIMIT);
        run_decoder(unshrink_decoder, unshrink_decode);
    } else if (method <= 5) {
        unreduce_start(unreduce_decoder, method - 1, expected_size);
        run_decoder(unreduce_decoder, unreduce_decode);
    } else {
        explode_start(explode_decoder, local_header.flags, expected_size);
        run_decoder(explode_decoder, explode_decode);
    }
}
