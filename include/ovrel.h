/* ovrel.h: decoders of the legacy ZIP compression methods 1 to 6
 * (shrink, reduce with factors 1 to 4, implode) with a streaming interface.
 *
 * The caller owns every buffer. A decoder is made once per member with
 * ovrel_decoder_new, fed with ovrel_decode as input and room become
 * available, and freed with ovrel_decoder_free. All of a decoder's state is
 * in its handle: there is no state shared between handles, so any number of
 * decoders may run at once, each in one thread at a time.
 *
 * Memory: ovrel_decoder_new allocates the decoder's whole state at once (at
 * most 128 KiB: see OVREL_DECODER_MEMORY); nothing is allocated while decoding.
 *
 * Damaged or hostile input is answered with a status, never with a read or
 * write outside the caller's buffers.
 */
#ifndef OVREL_H
#define OVREL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(OVREL_BUILDING_LIBRARY) && defined(__GNUC__)
#define OVREL_API __attribute__((visibility("default")))
#else
#define OVREL_API
#endif

/* The most memory one decoder holds, in bytes. */
#define OVREL_DECODER_MEMORY (128u * 1024u)

typedef struct ovrel_decoder ovrel_decoder;

typedef enum ovrel_status {
    OVREL_OK = 0,             /* progress made, or more input or more room is needed: call again */
    OVREL_END = 1,            /* all `size` bytes of the member have been given out */
    OVREL_ERR_METHOD = -1,    /* not method 1..6, or flags that method cannot take */
    OVREL_ERR_DATA = -2,      /* damaged data (bad tree, code out of range, ...); the output given so far stands */
    OVREL_ERR_TRUNCATED = -3, /* input ended (in_done set) before `size` bytes were given out */
    OVREL_ERR_MEMORY = -4,
    OVREL_ERR_ARGUMENT = -5   /* a null pointer and the like */
} ovrel_status;

/* The library's version, "MAJOR.MINOR.PATCH". */
OVREL_API const char *ovrel_version(void);

/* A short English text for a status; "unknown status" for any other value. */
OVREL_API const char *ovrel_status_text(ovrel_status status);

/* method: the ZIP method number 1..6; flags: the general-purpose bit flags
 * (bits 1 and 2 choose the implode variant); size: the member's uncompressed
 * size. Returns NULL when the method is not 1..6 or memory is short. */
OVREL_API ovrel_decoder *ovrel_decoder_new(unsigned method, unsigned flags, uint64_t size);

/* Decodes from [*in, *in + *in_left) into [*out, *out + *out_left), advancing
 * both pointers and lowering both counts. in_done: no input follows what is
 * given now. Works with any split of the input and any amount of room, down
 * to one byte at a time; after OVREL_END, *in_left says how much input was not
 * needed. */
OVREL_API ovrel_status ovrel_decode(ovrel_decoder *d, const uint8_t **in, size_t *in_left, int in_done,
                                    uint8_t **out, size_t *out_left);

/* Frees the decoder; NULL is allowed. */
OVREL_API void ovrel_decoder_free(ovrel_decoder *d);

/* A whole member in memory: out has room for exactly `size` bytes. */
OVREL_API ovrel_status ovrel_decode_all(unsigned method, unsigned flags, const uint8_t *in, size_t in_size,
                                        uint8_t *out, uint64_t size);

/* The ZIP format's CRC-32 of size bytes, continued from crc (0 to begin). */
OVREL_API uint32_t ovrel_crc32(uint32_t crc, const uint8_t *data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
