// The C interface of ovrel.h over the decoders: a handle per member
// holding one decoder record, the output clipped at the member's size (or,
// with OVREL_OPT_SIZE_HINT, the member decoded as the program decodes it),
// and the decoders' results turned into the interface's statuses.
#include "ovrel.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "crc32.h"
#include "decode_call.h"
#include "explode.h"
#include "unreduce.h"
#include "unshrink.h"

#ifndef OVREL_VERSION_TEXT
#error "OVREL_VERSION_TEXT is set by the build from the project's version"
#endif

// General-purpose flag bit 0: the member is encrypted, which nothing here undoes.
constexpr unsigned FLAG_ENCRYPTED = 1u;

// Bytes a decoder may still give out past the member's size (the rest of a
// last copy or string) before the handle stops asking it: more than any one
// step of any method yields, so only a decoder at fault is cut short.
constexpr uint32_t PAST_SIZE_LIMIT = 64u * 1024u;

struct ovrel_decoder {
    uint64_t size;        // the member's uncompressed size: exactly this much is given out
    uint64_t given;       // bytes handed to the caller so far
    ovrel_status status;  // OVREL_OK while decoding; END or an error once reached, answered again
    unsigned method;
    bool in_done;         // the caller said no input follows
    bool size_hint;       // OVREL_OPT_SIZE_HINT: the program's limits, nothing clipped
    void* record;         // the method's decoder, in the same block after this header
};

// The decoder record follows the handle, aligned for any of the records.
constexpr size_t RECORD_ALIGN = std::max({alignof(UnshrinkDecoder), alignof(UnreduceDecoder), alignof(ExplodeDecoder)});
static_assert(RECORD_ALIGN <= alignof(std::max_align_t), "malloc's blocks must suit every record");
constexpr size_t RECORD_OFFSET = (sizeof(ovrel_decoder) + RECORD_ALIGN - 1) / RECORD_ALIGN * RECORD_ALIGN;

constexpr size_t SHRINK_MEMORY = RECORD_OFFSET + sizeof(UnshrinkDecoder);
constexpr size_t REDUCE_MEMORY = RECORD_OFFSET + sizeof(UnreduceDecoder);
constexpr size_t IMPLODE_MEMORY = RECORD_OFFSET + sizeof(ExplodeDecoder);
static_assert(SHRINK_MEMORY <= OVREL_DECODER_MEMORY && REDUCE_MEMORY <= OVREL_DECODER_MEMORY &&
                  IMPLODE_MEMORY <= OVREL_DECODER_MEMORY,
              "the header promises at most OVREL_DECODER_MEMORY bytes per decoder");
// Freed with free() alone: nothing in a record needs tearing down.
static_assert(std::is_trivially_destructible_v<UnshrinkDecoder> &&
              std::is_trivially_destructible_v<UnreduceDecoder> && std::is_trivially_destructible_v<ExplodeDecoder>);

static bool method_accepted(unsigned method, unsigned flags)
{
    return method >= 1 && method <= 6 && (flags & FLAG_ENCRYPTED) == 0;
}

// One call of the method's decoder.
static DecodeResult decode_step(ovrel_decoder& d, DecodeCall& c)
{
    if (d.method == 1) return unshrink_decode(*static_cast<UnshrinkDecoder*>(d.record), c);
    if (d.method == 6) return explode_decode(*static_cast<ExplodeDecoder*>(d.record), c);
    return unreduce_decode(*static_cast<UnreduceDecoder*>(d.record), c);
}

// Format notes:
// - A decoder's last step may yield bytes past the size it was given (a copy
//   or string is written whole); those are not the member's. The decoder is
//   run on into a scratch buffer until it stops, so that it says where its
//   data ended and the caller learns how much input was not needed.
static void run_past_size(ovrel_decoder& d, DecodeCall& c)
{
    uint8_t scratch[512];
    for (uint32_t thrown = 0; thrown < PAST_SIZE_LIMIT;) {
        c.out = scratch;
        c.out_left = sizeof scratch;
        DecodeResult result = decode_step(d, c);
        thrown += uint32_t(sizeof scratch - c.out_left);
        // Stopped, or waiting for input that only later steps would need.
        if (result != DECODE_OK || c.out_left > 0) return;
    }
}

// The decoders' results as the interface's statuses, in this one place.
// - Without the hint the member is exactly `size` bytes: once they are all
//   out it has ended, whatever the decoder says of what follows. A decoder
//   that stops short of them met damage, or the end of its data.
// - With the size as a hint the decoder stops where the program's decoding
//   stops, and all it gave is out (a terminal result waits for that). The
//   caller is told when the data ended first: before reduce or implode
//   stopped at the size, or, for shrink, whose data's end is its one stop,
//   short of the size.
static ovrel_status status_of(const ovrel_decoder& d, DecodeResult result)
{
    if (!d.size_hint && d.given == d.size) return OVREL_END;
    switch (result) {
    case DECODE_OK: return OVREL_OK;
    case DECODE_LIMIT: return d.size_hint ? OVREL_END : OVREL_ERR_DATA;
    case DECODE_DATA_END:
        return d.size_hint && d.method == 1 && d.given >= d.size ? OVREL_END : OVREL_ERR_TRUNCATED;
    case DECODE_BAD_DATA: return OVREL_ERR_DATA;
    case DECODE_STARVED: break;  // a step's result, never a call's
    }
    return OVREL_ERR_DATA;
}

extern "C" {

const char* ovrel_version(void) { return OVREL_VERSION_TEXT; }

const char* ovrel_status_text(ovrel_status status)
{
    switch (status) {
    case OVREL_OK: return "ok";
    case OVREL_END: return "end of the member";
    case OVREL_ERR_METHOD: return "method or flags not supported";
    case OVREL_ERR_DATA: return "damaged data";
    case OVREL_ERR_TRUNCATED: return "data ended before the member's size";
    case OVREL_ERR_MEMORY: return "out of memory";
    case OVREL_ERR_ARGUMENT: return "invalid argument";
    }
    return "unknown status";
}

size_t ovrel_decoder_memory(unsigned method)
{
    if (method == 1) return SHRINK_MEMORY;
    if (method >= 2 && method <= 5) return REDUCE_MEMORY;
    if (method == 6) return IMPLODE_MEMORY;
    return 0;
}

// Option bits this library knows.
constexpr unsigned KNOWN_OPTIONS = OVREL_OPT_SIZE_HINT;

ovrel_status ovrel_decoder_open(ovrel_decoder** decoder, unsigned method, unsigned flags, uint64_t size,
                                unsigned options)
{
    if (decoder == nullptr) return OVREL_ERR_ARGUMENT;
    *decoder = nullptr;
    if ((options & ~KNOWN_OPTIONS) != 0) return OVREL_ERR_ARGUMENT;
    if (!method_accepted(method, flags)) return OVREL_ERR_METHOD;
    void* block = malloc(ovrel_decoder_memory(method));
    if (block == nullptr) return OVREL_ERR_MEMORY;
    bool size_hint = (options & OVREL_OPT_SIZE_HINT) != 0;
    ovrel_decoder* d = new (block) ovrel_decoder{size, 0, OVREL_OK, method, false, size_hint, nullptr};
    void* record = static_cast<uint8_t*>(block) + RECORD_OFFSET;
    // Without the hint a decoder stops at the first stop test past the size.
    uint64_t limit = size_hint ? member_decode_limit(method, size) : size;
    if (method == 1) {
        auto* u = new (record) UnshrinkDecoder;
        unshrink_start(*u, limit);
        d->record = u;
    } else if (method == 6) {
        auto* e = new (record) ExplodeDecoder;
        explode_start(*e, flags, limit);
        d->record = e;
    } else {
        auto* r = new (record) UnreduceDecoder;
        unreduce_start(*r, int(method) - 1, limit);
        d->record = r;
    }
    *decoder = d;
    return OVREL_OK;
}

ovrel_decoder* ovrel_decoder_new(unsigned method, unsigned flags, uint64_t size)
{
    ovrel_decoder* d;
    ovrel_decoder_open(&d, method, flags, size, 0);
    return d;
}

uint64_t ovrel_decoder_produced(const ovrel_decoder* d) { return d == nullptr ? 0 : d->given; }

void ovrel_decoder_free(ovrel_decoder* d) { free(d); }

ovrel_status ovrel_decode(ovrel_decoder* d, const uint8_t** in, size_t* in_left, int in_done, uint8_t** out,
                          size_t* out_left)
{
    if (d == nullptr || in == nullptr || in_left == nullptr || out == nullptr || out_left == nullptr)
        return OVREL_ERR_ARGUMENT;
    if ((*in == nullptr && *in_left > 0) || (*out == nullptr && *out_left > 0)) return OVREL_ERR_ARGUMENT;
    if (d->status != OVREL_OK) return d->status;
    if (in_done) d->in_done = true;
    // Without the hint an empty member needs no input, and the room ends at the size.
    size_t room = *out_left;
    if (!d->size_hint) {
        if (d->given == d->size) return d->status = OVREL_END;
        uint64_t to_size = d->size - d->given;
        if (uint64_t(room) > to_size) room = size_t(to_size);
    }

    // Empty buffers may come as null pointers; the decoders get real ones.
    const uint8_t no_input = 0;
    uint8_t no_room = 0;  // never written: its count is 0
    DecodeCall c{*in ? *in : &no_input, *in_left, d->in_done, *out ? *out : &no_room, room};
    DecodeResult result = decode_step(*d, c);
    size_t wrote = room - c.out_left;
    d->given += wrote;
    if (wrote > 0) *out += wrote;
    *out_left -= wrote;
    if (!d->size_hint && result == DECODE_OK && d->given == d->size) run_past_size(*d, c);
    if (*in) *in = c.in;
    *in_left = c.in_left;
    ovrel_status status = status_of(*d, result);
    d->status = status;
    return status;
}

ovrel_status ovrel_decode_all(unsigned method, unsigned flags, const uint8_t* in, size_t in_size, uint8_t* out,
                              uint64_t size)
{
    if ((in == nullptr && in_size > 0) || (out == nullptr && size > 0) || size > SIZE_MAX) return OVREL_ERR_ARGUMENT;
    ovrel_decoder* d;
    ovrel_status opened = ovrel_decoder_open(&d, method, flags, size, 0);
    if (opened != OVREL_OK) return opened;
    size_t out_left = size_t(size);
    ovrel_status status;
    do {  // each call moves on (the header's promise of progress), so this ends
        status = ovrel_decode(d, &in, &in_size, 1, &out, &out_left);
    } while (status == OVREL_OK);
    ovrel_decoder_free(d);
    return status;
}

uint32_t ovrel_crc32(uint32_t crc, const uint8_t* data, size_t size)
{
    if (data == nullptr) return crc;
    return ~crc32_update_fast(~crc, data, size);
}

}  // extern "C"
