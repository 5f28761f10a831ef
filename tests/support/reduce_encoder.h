// A reducing encoder for the tests (factors 1 to 4): a greedy copy finder for
// the first stage and follower sets chosen from the byte pairs for the second.
// It aims at valid data that reaches every kind of step, not at small output.
#pragma once
#include <cstdint>
#include <vector>

#include "support/zip_builder.h"

constexpr int REDUCE_ESCAPE = 144;
constexpr int REDUCE_MAX_FOLLOWERS = 63;  // the set's count is 6 bits wide

int reduce_longest_copy(int factor);       // 385, 321, 289, 273
int reduce_farthest_distance(int factor);  // 512, 1024, 2048, 4096

// First stage: bytes in which 144 escapes. A literal 144 becomes 144, 0.
void append_reduce_literal(Bytes& stage, uint8_t byte);
// A copy of length bytes (3 to the longest) from distance bytes back (1 to the
// farthest). False, with nothing appended, when the pair cannot be coded: a
// copy of 3 within 256 bytes would start with the pair 144, 0.
bool append_reduce_copy(Bytes& stage, int factor, int length, int distance);

struct ReduceStats {
    int copies = 0;
    int longest = 0;   // longest copy used
    int farthest = 0;  // farthest distance used
};
Bytes reduce_first_stage(const Bytes& plain, int factor, ReduceStats* stats = nullptr);

// Second stage. sets[v] lists the followers of byte value v (at most 63).
struct ReduceFollowers {
    std::vector<uint8_t> sets[256];
};
ReduceFollowers choose_followers(const Bytes& stage);
// The compressed data: the sets for 255 down to 0, then every stage byte.
Bytes reduce_pack(const Bytes& stage, const ReduceFollowers& followers);

Bytes reduce_encode(const Bytes& plain, int factor, ReduceStats* stats = nullptr);
