/* ovrel.h: decoders of the legacy ZIP compression methods 1 to 6
 * (shrink, reduce with factors 1 to 4, implode) with a streaming interface.
 *
 * Link with the library: cc prog.c $(pkg-config --cflags --libs ovrel), or
 * statically: cc prog.c libovrel.a. It needs libc alone, no C++ runtime.
 *
 * A decoder is made once per member with ovrel_decoder_open (or
 * ovrel_decoder_new), fed with ovrel_decode as input and room become
 * available, and freed with ovrel_decoder_free. A member held whole in
 * memory is decoded by one call of ovrel_decode_all.
 *
 * Buffers: the caller owns every buffer. The library reads only
 * [*in, *in + *in_left) and writes only [*out, *out + *out_left), and keeps
 * no pointer into either after a call returns.
 *
 * Threads: all of a decoder's state is in its handle and there is no state
 * shared between handles, so any number of decoders may run at once in any
 * threads; one handle must be used by one thread at a time. ovrel_decode_all,
 * ovrel_crc32, ovrel_version and ovrel_status_text may be called from any
 * thread at any time.
 *
 * Memory: ovrel_decoder_open (and ovrel_decoder_new) allocates the decoder's
 * whole state in one block (see ovrel_decoder_memory; at most
 * OVREL_DECODER_MEMORY bytes) and nothing is allocated while decoding.
 * ovrel_decode_all allocates one such block for the time of the call.
 *
 * Damaged or hostile input is answered with a status, never with a read or
 * write outside the caller's buffers, a crash or a call that never returns.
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

/* What a call did. A decoder that has answered OVREL_END or an error keeps
 * that status: every later call of ovrel_decode answers it again and uses no
 * input and no room. OVREL_ERR_ARGUMENT alone changes nothing in the decoder,
 * so the call may be repeated with proper arguments. */
typedef enum ovrel_status {
    OVREL_OK = 0,             /* progress made, or more input or more room is needed: call again */
    OVREL_END = 1,            /* all `size` bytes of the member have been given out (see
                                 OVREL_OPT_SIZE_HINT for the end with the size as a hint) */
    OVREL_ERR_METHOD = -1,    /* not method 1..6, or flags that method cannot take */
    OVREL_ERR_DATA = -2,      /* damaged data (bad tree, code out of range, ...); the output given so far stands */
    OVREL_ERR_TRUNCATED = -3, /* input ended (in_done set) before `size` bytes were given out */
    OVREL_ERR_MEMORY = -4,    /* the decoder's memory could not be allocated */
    OVREL_ERR_ARGUMENT = -5   /* a null pointer and the like */
} ovrel_status;

/* The library's version, "MAJOR.MINOR.PATCH". */
OVREL_API const char *ovrel_version(void);

/* A short English text for a status, without a full stop; "unknown status"
 * for any other value. */
OVREL_API const char *ovrel_status_text(ovrel_status status);

/* The bytes ovrel_decoder_new allocates for a member of this method (the
 * handle and the method's decoder state, in one block), or 0 when the
 * method is not 1..6. On x86-64 Linux:
 *   method 1 (shrink)           116960 bytes
 *   methods 2 to 5 (reduce)      67488 bytes
 *   method 6 (implode)           46104 bytes */
OVREL_API size_t ovrel_decoder_memory(unsigned method);

/* method: the ZIP method number 1..6; flags: the member's general-purpose bit
 * flags; size: the member's uncompressed size, exactly as many bytes as the
 * decoder will give out (unless OVREL_OPT_SIZE_HINT says otherwise).
 * Flags: bit 0 (encrypted) is refused, as no decoder here decrypts. For
 * method 6, bit 1 chooses the 8 KB dictionary (else 4 KB) and bit 2 the
 * three trees (else two); every other bit is ignored, and methods 1 to 5
 * ignore every bit but bit 0.
 * Returns NULL when the method is not 1..6, when bit 0 of flags is set, or
 * when memory is short (ovrel_decoder_open tells these apart). */
OVREL_API ovrel_decoder *ovrel_decoder_new(unsigned method, unsigned flags, uint64_t size);

/* Options of ovrel_decoder_open, to be or-ed together. */
#define OVREL_OPT_SIZE_HINT 0x1u /* the size is the header's word, not a promise (see below) */

/* OVREL_OPT_SIZE_HINT: `size` is what the member's header says, which may be
 * wrong, and the member is decoded exactly as the program `ovrel` decodes it
 * (`ovrel -t` to test it, `ovrel -p` to write it out). Nothing is clipped:
 * every byte `ovrel -p` writes for the member is given out, however many
 * that is, and `size` only says where decoding stops:
 *   method 1 (shrink)     at the end of its data, whatever `size` says: give
 *                         the member's compressed data and nothing behind it
 *                         (as many bytes as the header's compressed size, or
 *                         fewer where the archive ends first), with in_done
 *                         set at its end;
 *   methods 2 to 6        once the output has reached `size`, at a stop
 *                         between two steps: the step that reaches it (a
 *                         copy) is given out whole, up to 384 bytes past
 *                         `size`; or at the end of the data, if that comes
 *                         first.
 * Even `size` 0 reads the member's data: its tables, and a shrunk member all
 * of it. ovrel_decode then answers
 *   OVREL_END            the decoding ended where the program's ends when
 *                        nothing is amiss: methods 2 to 6 at `size`, a
 *                        shrunk member at the end of its data with at least
 *                        `size` bytes out;
 *   OVREL_ERR_TRUNCATED  the data ended first: a member cut short, or a size
 *                        larger than the data holds. Methods 2 to 6 ran out
 *                        of data before they stopped at `size` (what their
 *                        last bits decode to may still go past it); a shrunk
 *                        member gave fewer than `size` bytes. The bytes given
 *                        out are all that the data gives, as the program
 *                        writes them;
 *   OVREL_ERR_DATA       damage that stops the decoder, after every byte
 *                        before it, as the program writes them.
 * On each of the three the verdict is the CRC's, as it is the program's:
 * the CRC-32 of all the bytes given out (ovrel_crc32) against the one the
 * header records gives `ovrel -t`'s "OK" or "Bad CRC", damaged members
 * included (a size off by one with whole data may still give the right
 * bytes, and then OVREL_ERR_TRUNCATED with the right CRC).
 * ovrel_decoder_produced tells how many bytes came out. ovrel_decode_all
 * takes no options. */

/* As ovrel_decoder_new, with options, and a status that says why it failed:
 *   OVREL_OK            *decoder holds the new decoder;
 *   OVREL_ERR_METHOD    the method is not 1..6, or bit 0 of flags is set;
 *   OVREL_ERR_MEMORY    the decoder's memory could not be allocated;
 *   OVREL_ERR_ARGUMENT  decoder is NULL, or options has a bit the library
 *                       does not know.
 * On every status but OVREL_OK, *decoder is set to NULL (when decoder is not
 * NULL). ovrel_decoder_new(m, f, s) is ovrel_decoder_open with options 0. */
OVREL_API ovrel_status ovrel_decoder_open(ovrel_decoder **decoder, unsigned method, unsigned flags, uint64_t size,
                                          unsigned options);

/* The bytes the decoder has given out so far, over all its calls; 0 for NULL.
 * After an error it is the number of bytes that stand (those before the
 * damage, or all the data gave); after OVREL_END it is `size`, or with
 * OVREL_OPT_SIZE_HINT the whole output, which may be more than `size`. */
OVREL_API uint64_t ovrel_decoder_produced(const ovrel_decoder *d);

/* Decodes from [*in, *in + *in_left) into [*out, *out + *out_left), advancing
 * both pointers and lowering both counts. in_done: no input follows what is
 * given now: once it is set, it holds for every later call, and each later
 * call must give all the input not used so far. Works with any split
 * of the input and any amount of room, down to one byte at a time; every
 * byte that the input given so far determines is given out as room allows,
 * whether or not in_done is set. A pointer may be NULL when its count is 0.
 * The input a call leaves (*in_left bytes from *in) has not been used: the
 * next call's input starts with it.
 *
 * Progress: once in_done is set, every call with room (*out_left > 0)
 * gives out at least one byte, or uses at least one byte of input, or
 * answers a status other than OVREL_OK. A loop that calls until the status
 * is not OVREL_OK, with room each time, therefore ends; it needs no guard of
 * its own against a call that moves nothing.
 *
 * Returns:
 *   OVREL_OK             call again, with more input when *in_left is 0 and
 *                        in_done was not set, with more room when *out_left
 *                        is 0 (both may be wanted).
 *   OVREL_END            exactly `size` bytes have been given out in all
 *                        (with OVREL_OPT_SIZE_HINT: see there);
 *                        *in_left says how much of this call's input was not
 *                        needed: the member's compressed data ends before it,
 *                        after the byte that holds its last bit. It is exact,
 *                        whatever the splits of the input and the room: no
 *                        byte past the member's data counts as used, in this
 *                        call or an earlier one, so that a caller that reads
 *                        the next record from the same buffer starts at *in.
 *   OVREL_ERR_DATA       the data is damaged; the bytes given out before
 *                        stand, and no more follow.
 *   OVREL_ERR_TRUNCATED  in_done was set and the data ended before `size`
 *                        bytes were given out; the bytes given out stand
 *                        (with OVREL_OPT_SIZE_HINT they are all the data
 *                        gives, as the program writes them).
 *   OVREL_ERR_ARGUMENT   d, in, in_left, out or out_left is NULL, or *in or
 *                        *out is NULL with a count above 0. */
OVREL_API ovrel_status ovrel_decode(ovrel_decoder *d, const uint8_t **in, size_t *in_left, int in_done,
                                    uint8_t **out, size_t *out_left);

/* Frees the decoder; NULL is allowed. */
OVREL_API void ovrel_decoder_free(ovrel_decoder *d);

/* A whole member in memory: in_size bytes of compressed data, out with room
 * for exactly `size` bytes. Returns OVREL_END when all `size` bytes were
 * decoded, else the status a streaming decoder would have answered: the
 * bytes before a damage or the end of the data are in out, the rest of out
 * is left as it was. OVREL_ERR_METHOD for a method or flags that
 * ovrel_decoder_new refuses, OVREL_ERR_MEMORY when its memory cannot be had,
 * OVREL_ERR_ARGUMENT when in or out is NULL with a size above 0. */
OVREL_API ovrel_status ovrel_decode_all(unsigned method, unsigned flags, const uint8_t *in, size_t in_size,
                                        uint8_t *out, uint64_t size);

/* The ZIP format's CRC-32 of size bytes, continued from crc (0 to begin):
 * ovrel_crc32(ovrel_crc32(0, a, n), b, m) is the CRC of a followed by b.
 * NULL data gives crc back unchanged. */
OVREL_API uint32_t ovrel_crc32(uint32_t crc, const uint8_t *data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
