#include "harness/stream_equality.h"

#include <cstring>

namespace {

constexpr SizeRule ALL{EVERYTHING, EVERYTHING};

constexpr SizeRule exactly(size_t n) { return {n, n}; }
constexpr SizeRule up_to(size_t n) { return {1, n}; }

}  // namespace

const std::vector<StreamSplit>& all_stream_splits()
{
    static const std::vector<StreamSplit> splits = {
        {"whole", ALL, ALL},
        {"whole_input_64k_room", ALL, exactly(65536)},
        {"single_bytes", exactly(1), exactly(1)},
        // Mostly pieces and room that end inside codes and steps, now and then
        // large ones, and calls with neither.
        {"random_with_empty_calls", {0, 3999, 39, 4}, {0, 65535, 29, 8}, true},
        {"random_pieces_small_room", {0, 299, 0, 4}, {1, 5000, 9}, true},
        {"random_pieces_random_room", up_to(700), up_to(9000), false, true},
        {"small_pieces_large_room", up_to(5), ALL, false, true},
        {"large_pieces_small_room", up_to(20000), up_to(3), false, true},
        // Input handed back when the room fills comes again in other pieces.
        {"short_pieces_tiny_room", up_to(64), up_to(2), false, true},
        // Scratch room: explode decodes large stretches in the room itself,
        // which holds their history, and its window takes it back after each.
        {"whole_scratch_room", ALL, ALL, false, false, true},
        {"large_pieces_large_scratch_room", up_to(20000), up_to(40000), false, true, true},
    };
    return splits;
}

std::vector<StreamSplit> stream_splits(std::initializer_list<const char*> names)
{
    std::vector<StreamSplit> chosen;
    for (const char* name : names) {
        bool found = false;
        for (const StreamSplit& split : all_stream_splits()) {
            if (strcmp(split.name, name) != 0) continue;
            chosen.push_back(split);
            found = true;
        }
        if (!found) ADD_FAILURE() << "no split named " << name;
    }
    return chosen;
}

bool split_is_slow(const StreamSplit& split) { return split.room.most < 16; }

size_t draw_size(const SizeRule& rule, std::mt19937& rng)
{
    if (rule.most == EVERYTHING) return EVERYTHING;
    if (rule.least == rule.most) return rule.most;
    if (rule.none_one_in > 0 && rng() % rule.none_one_in == 0) return 0;
    size_t most = rule.often_most > 0 && rng() % 3 != 0 ? rule.often_most : rule.most;
    return rule.least + rng() % (most - rule.least + 1);
}

size_t first_difference(const Bytes& a, const Bytes& b)
{
    size_t n = std::min(a.size(), b.size());
    return size_t(std::mismatch(a.begin(), a.begin() + long(n), b.begin()).first - a.begin());
}
