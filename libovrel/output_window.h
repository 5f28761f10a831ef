// The window every decoder's output passes through on its way to the
// caller, and the steps that end a decode call: give out what is pending,
// wait for room, wait for input, finish.
//
// The window is one straight run of bytes: the history that copies read,
// then the output not yet given out, then room for one more step. Copies
// therefore need no wrap test. When a step may not start for want of room and
// all the output has been given out, the history moves back to the front.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bit_reader.h"
#include "decode_call.h"

// History: how far back a step may read (positions before the member's first
// byte read as zero). Run: the output a window takes between moves. StepRoom:
// what one step may store past its start, the slack of its word copies
// included.
template <int32_t History, int32_t Run, int32_t StepRoom>
struct OutputWindow {
    static constexpr int32_t HISTORY = History;
    static constexpr int32_t STEP_START_LIMIT = History + Run;  // a step may start at an index below this
    uint8_t bytes[History + Run + StepRoom];
    uint64_t produced;  // bytes decoded so far
    uint64_t given;     // bytes handed to the caller so far
    uint64_t base;      // the output position of bytes[0]
};

template <class Window>
inline void window_start(Window& w)
{
    memset(w.bytes, 0, Window::HISTORY);  // before the member's first byte
    w.produced = 0;
    w.given = 0;
    w.base = 0 - uint64_t(Window::HISTORY);
}

// Where the next byte goes.
template <class Window>
inline uint8_t* window_next(Window& w)
{
    return w.bytes + (w.produced - w.base);
}

// True when a step may start: its stores stay within the window.
template <class Window>
inline bool window_has_step_room(const Window& w)
{
    return w.produced - w.base < uint64_t(Window::STEP_START_LIMIT);
}

// The output position below which the steps that start stay in the window.
template <class Window>
inline uint64_t window_step_stop(const Window& w)
{
    return w.base + uint64_t(Window::STEP_START_LIMIT);
}

// Hands pending bytes to the caller as room allows; true when none are left.
template <class Window>
inline bool window_give(Window& w, DecodeCall& c)
{
    uint64_t n = w.produced - w.given;
    if (n > c.out_left) n = c.out_left;
    if (n != 0) {
        memcpy(c.out, w.bytes + (w.given - w.base), size_t(n));
        c.out += n;
        c.out_left -= size_t(n);
        w.given += n;
    }
    return w.given == w.produced;
}

// Gives out what is pending and, once all of it is out, moves the history
// back to the front when a step may not start. False when the caller's room
// is full before a step may start.
template <class Window>
inline bool window_make_room(Window& w, DecodeCall& c)
{
    if (window_has_step_room(w)) return true;
    if (!window_give(w, c)) return false;
    uint64_t at = w.produced - w.base;
    memmove(w.bytes, w.bytes + (at - Window::HISTORY), Window::HISTORY);
    w.base += at - Window::HISTORY;
    return true;
}

// After a decoder has written output straight into the caller's room (all
// of it given out, `end` after its last byte, the history just before): the
// window takes the history back from there.
template <class Window>
inline void window_take_history(Window& w, const uint8_t* end)
{
    memcpy(w.bytes, end - Window::HISTORY, Window::HISTORY);
    w.base = w.produced - Window::HISTORY;
}

// Format notes (of the copies of reduce and implode):
// - A copy runs forward a piece at a time: exact when the source is at least
//   a piece back (every byte read is final by then). Most copies are at most
//   32 long and at least 16 back: two pieces of 16, with no loop.
// - The last piece may store up to COPY_SLACK bytes past the copy, into the
//   window's room past the output, which later output overwrites.
constexpr int32_t COPY_SLACK = 32;

inline void copy_16(uint8_t* out, const uint8_t* source)
{
    uint64_t a, b;
    memcpy(&a, source, 8);
    memcpy(&b, source + 8, 8);
    memcpy(out, &a, 8);
    memcpy(out + 8, &b, 8);
}

// `length` bytes (at least 1) from `back` bytes back (at least 1).
inline void copy_match(uint8_t* out, uint32_t back, uint32_t length)
{
    const uint8_t* source = out - back;
    if (back >= 16) [[likely]] {
        copy_16(out, source);
        copy_16(out + 16, source + 16);
        for (uint32_t i = 32; i < length; i += 16) copy_16(out + i, source + i);
    } else if (back >= 8) {
        for (uint32_t i = 0; i < length; i += 8) memcpy(out + i, source + i, 8);
    } else if (back == 1) {
        memset(out, *source, length);
    } else {
        for (uint32_t i = 0; i < length; i++) out[i] = source[i];
    }
}

// --- The ends of a decode call ----------------------------------------------
// For a decoder record with `bits` (its BitReader), `window` (an
// OutputWindow) and `result` (DECODE_OK while it decodes).

// Once finished: the terminal result when all the output is out.
template <class Decoder>
inline DecodeResult give_last(Decoder& d, DecodeCall& c)
{
    return window_give(d.window, c) ? d.result : DECODE_OK;
}

// A terminal result: the input not needed goes back to the caller, and the
// result waits until all the output is out.
template <class Decoder>
inline DecodeResult finish(Decoder& d, DecodeCall& c, DecodeResult result)
{
    d.result = result;
    size_t unused = bit_reader_unused(d.bits);
    c.in = d.bits.end - unused;
    c.in_left = unused;
    return give_last(d, c);
}

// The caller's room is full: the input not yet used goes back, to be handed
// over again.
template <class Decoder>
inline DecodeResult wait_for_room(Decoder& d, DecodeCall& c)
{
    bit_reader_hand_back(d.bits);
    c.in = d.bits.next;
    c.in_left = size_t(d.bits.end - d.bits.next);
    return DECODE_OK;
}

// The step begun at `m` needs input not handed over yet: undone, with the
// unread bytes kept (all the caller's input counts as used), and the output
// so far given out. A step too long to keep is damage.
template <class Decoder>
inline DecodeResult wait_for_input(Decoder& d, DecodeCall& c, const BitMark& m)
{
    if (!bit_rewind(d.bits, m)) return finish(d, c, DECODE_BAD_DATA);
    c.in = d.bits.end;
    c.in_left = 0;
    window_give(d.window, c);
    return DECODE_OK;
}
