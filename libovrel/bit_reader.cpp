#include "bit_reader.h"

#include <cstring>

const uint32_t bit_mask[33] = {
    0x00000000, 0x00000001, 0x00000003, 0x00000007, 0x0000000f, 0x0000001f, 0x0000003f,
    0x0000007f, 0x000000ff, 0x000001ff, 0x000003ff, 0x000007ff, 0x00000fff, 0x00001fff,
    0x00003fff, 0x00007fff, 0x0000ffff, 0x0001ffff, 0x0003ffff, 0x0007ffff, 0x000fffff,
    0x001fffff, 0x003fffff, 0x007fffff, 0x00ffffff, 0x01ffffff, 0x03ffffff, 0x07ffffff,
    0x0fffffff, 0x1fffffff, 0x3fffffff, 0x7fffffff, 0xffffffff};

void bit_reader_start(BitReader& r)
{
    r.buffer = 0;
    r.held = 0;
    r.count = 0;
    r.debt = 0;
    r.end_of_data = false;
    r.starved = false;
    r.next = r.end = r.call_start = nullptr;
    r.done = false;
    r.stash_pos = r.stash_len = 0;
}

void bit_reader_feed(BitReader& r, const uint8_t* in, size_t size, bool done)
{
    r.next = in;
    r.end = in + size;
    r.call_start = in;
    r.done = done;
    r.starved = false;
}

static size_t unread_bytes(const BitReader& r)
{
    return size_t(r.stash_len - r.stash_pos) + size_t(r.end - r.next);
}

// One byte into the register, the stash's before the caller's.
static bool load_byte(BitReader& r)
{
    uint8_t byte;
    if (r.stash_pos < r.stash_len) byte = r.stash[r.stash_pos++];
    else if (r.next < r.end) byte = *r.next++;
    else return false;
    r.buffer |= uint64_t(byte) << r.held;
    r.held += 8;
    return true;
}

// Bytes the accumulator could still fetch now: those the register holds
// beyond it (or, when it is ahead of the register, less those it has had
// that the register has not), and the unread ones.
static int64_t accumulator_supply(const BitReader& r)
{
    int64_t ahead = r.count >= 0 ? int64_t(r.held - r.count) / 8 : 0;
    return ahead + int64_t(unread_bytes(r));
}

// Format notes:
// - A top-up that ran dry before its fourth byte left a debt: bytes handed
//   over later are the ones it would have fetched at once, so they are added
//   to the count as if they had been there (takes in between needed no
//   top-up, so they went the same either way).
static void settle_debt(BitReader& r)
{
    int64_t supply = accumulator_supply(r);
    int32_t paid = supply < r.debt ? int32_t(supply) : r.debt;
    r.count += 8 * paid;
    r.debt -= paid;
    if (r.done) r.debt = 0;
}

uint32_t take_bits_checked(BitReader& r, int n)
{
    if (r.starved) return 0;
    if (r.debt > 0) settle_debt(r);
    if (r.count < n) {
        if (r.debt > 0) {  // whether the accumulator holds n bits depends on bytes still to come
            r.starved = true;
            return 0;
        }
        int32_t want = (ACCUMULATOR_FILL - r.count + 7) / 8;
        int64_t supply = accumulator_supply(r);
        int32_t got = supply < want ? int32_t(supply) : want;
        if (got < want && !r.done) {
            // Enough when the bytes at hand give this take its bits; the rest
            // of the top-up waits as a debt.
            if (got == 0 || r.count + 8 * got < n) {
                r.starved = true;
                return 0;
            }
            r.debt = want - got;
        }
        r.end_of_data = got == 0;
        r.count += 8 * got;
    }
    while (r.held < n && load_byte(r)) {
    }
    // Bytes the accumulator counted may have gone back to the caller between
    // steps (a decoder whose room is full hands back its unread input), and
    // come back in smaller pieces: they are waited for, not taken as the end.
    if (r.held < n && !r.done) {
        r.starved = true;
        return 0;
    }
    uint32_t value = uint32_t(r.buffer) & bit_mask[n];
    if (r.held >= n) {
        r.buffer >>= n;
        r.held -= n;
    } else {  // past the data's end: the last bits, zeros above
        r.buffer = 0;
        r.held = 0;
    }
    r.count -= n;
    return value;
}

bool bit_rewind(BitReader& r, const BitMark& m)
{
    r.buffer = m.buffer;
    r.held = m.held;
    r.count = m.count;
    r.debt = m.debt;
    r.end_of_data = m.end_of_data;
    r.next = m.next;
    r.stash_pos = m.stash_pos;
    r.starved = false;
    int32_t kept = r.stash_len - r.stash_pos;
    size_t more = size_t(r.end - r.next);
    if (size_t(kept) + more > size_t(BIT_STASH_SIZE)) return false;
    memmove(r.stash, r.stash + r.stash_pos, size_t(kept));
    if (more > 0) memcpy(r.stash + kept, r.next, more);
    r.stash_pos = 0;
    r.stash_len = kept + int32_t(more);
    r.next = r.end;
    return true;
}

size_t bit_reader_unused(BitReader& r)
{
    bit_reader_hand_back(r);
    return size_t(r.end - r.next);
}
