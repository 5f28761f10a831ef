#include "extractor/member_decode.h"

#include "common/archive_input.h"
#include "common/zip_records.h"
#include "libovrel/decode_call.h"
#include "libovrel/explode.h"
#include "libovrel/unreduce.h"
#include "libovrel/unshrink.h"
#include "extractor/output_sink.h"

// Compressed bytes taken from the archive at once.
constexpr uint32_t INPUT_PIECE = 65536;

static uint8_t input_piece[INPUT_PIECE];

// One decoder of each kind, reused for every member of its method.
static UnshrinkDecoder unshrink_decoder;
static UnreduceDecoder unreduce_decoder;
static ExplodeDecoder explode_decoder;

// Decoded bytes handed to the sink at once. Explode decodes most of each
// stage in place; a larger one passes less through its window but costs a
// first touch per page, which outweighs that.
constexpr size_t OUTPUT_STAGE = 16 * 4096;

static uint8_t output_stage[OUTPUT_STAGE];

// Feeds a decoder until it stops. Its output goes to the sink in stretches,
// which drains it as if it had been stored a byte at a time: exactly when
// 8192 bytes are held. The input ends when the archive yields no more bytes
// of the member.
template <class Decoder>
static DecodeResult run_decoder(Decoder& d, DecodeResult (*decode)(Decoder&, DecodeCall&))
{
    DecodeCall c{input_piece, 0, false, nullptr, 0, true};  // the stage is scratch between stretches
    for (;;) {
        if (c.in_left == 0 && !c.in_done) {
            uint32_t got = take_compressed_bytes(input_piece, INPUT_PIECE);
            c.in = input_piece;
            c.in_left = got;
            c.in_done = got == 0;
        }
        c.out = output_stage;
        c.out_left = OUTPUT_STAGE;
        DecodeResult result = decode(d, c);
        put_output_stretch(output_stage, OUTPUT_STAGE - c.out_left);
        if (result != DECODE_OK) return result;
    }
}

void decode_member(uint16_t method)
{
    // Shrunk members run to the data's end: their size is not looked at.
    uint64_t limit = member_decode_limit(method, expected_size);
    if (method == 1) {
        unshrink_start(unshrink_decoder, limit);
        run_decoder(unshrink_decoder, unshrink_decode);
    } else if (method <= 5) {
        unreduce_start(unreduce_decoder, method - 1, limit);
        run_decoder(unreduce_decoder, unreduce_decode);
    } else {
        explode_start(explode_decoder, local_header.flags, limit);
        run_decoder(explode_decoder, explode_decode);
    }
}
