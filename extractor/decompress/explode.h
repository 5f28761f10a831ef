// Pieces of the explode decoder that the tests reach besides explode_member.
#pragma once

// Results of explode_member and load_explode_trees; the caller does not use
// them, damage shows as a bad CRC.
constexpr int EXPLODE_OK = 0;        // stopped at the member's size or at the end of its data
constexpr int EXPLODE_BAD_TREE = 1;  // a bit-length table covers too few or too many symbols

int load_explode_trees();

// When set, explode_member decodes with the reference path only: one bit per
// tree step, one call per byte stored. The tests compare it with the fast path.
extern bool explode_plain_only;
