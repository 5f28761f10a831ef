// A small implode encoder for the tests and benchmarks: greedy hash-chain
// matching, trees made from the item counts, every variant of the method.
// It aims at valid data, not at small data.
#pragma once
#include <cstdint>
#include <vector>

#include "support/bit_writer.h"
#include "support/zip_builder.h"

struct ImplodeOptions {
    bool large_dictionary = false;  // 8 KB: distances up to 8192, 7 low bits (flag bit 1)
    bool literal_tree = false;      // three trees, shortest copy 3 (flag bit 2)
    bool matches = true;            // false: literals only
    int max_chain = 32;             // match candidates tried per position
};

uint16_t implode_flags(const ImplodeOptions& options);
int implode_window(const ImplodeOptions& options);     // 4096 or 8192
int implode_min_match(const ImplodeOptions& options);  // 2 or 3
int implode_max_match(const ImplodeOptions& options);  // minimum + 318

// One item of the data: a literal byte, or a copy `distance` bytes back
// (1 to the window) of `length` bytes (minimum to maximum match).
struct ImplodeItem {
    bool is_copy = false;
    uint8_t literal = 0;
    uint32_t distance = 0;
    uint32_t length = 0;
};

// Bit lengths of the three trees (256, 64 and 64 entries). Empty vectors are
// made from the counts of the items.
struct ImplodeTrees {
    std::vector<uint8_t> literal, length, distance;
};

Bytes implode(const Bytes& plain, const ImplodeOptions& options);
std::vector<ImplodeItem> implode_parse(const Bytes& plain, const ImplodeOptions& options);
Bytes implode_items(const std::vector<ImplodeItem>& items, const ImplodeOptions& options,
                    const ImplodeTrees& trees = {});
Bytes expand_items(const std::vector<ImplodeItem>& items);  // what a decoder must give back

// Huffman lengths of counts + 1 (so every symbol has a code), limited to
// max_length: a complete prefix code over all symbols.
std::vector<uint8_t> limited_code_lengths(const std::vector<uint32_t>& counts, int max_length);

// Codes from bit lengths: entries sorted by length then symbol and walked
// from the last, each code one step of the previous length above the last.
std::vector<PrefixCode> codes_from_lengths(const std::vector<uint8_t>& lengths);

// The stream form of a bit-length table: size byte, then (length - 1) in
// the low nibble and (repeat - 1) in the high nibble of each byte.
Bytes bit_length_table(const std::vector<uint8_t>& lengths);

// Text-like sample data: words of a fixed made-up vocabulary in skewed
// frequencies, with punctuation and line breaks; the same for the same seed.
Bytes implode_sample_text(size_t size, uint32_t seed);
Bytes implode_sample_random(size_t size, uint32_t seed);
