// Decoders in several threads at once, each with its own handle: no state
// is shared, so each gives what it gives alone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "harness/interface_feed.h"

TEST(InterfaceThreads, DecodersInSeveralThreadsAtOnce)
{
    const std::vector<GeneratedMember>& members = generated_members();
    constexpr int THREADS = 8, ROUNDS = 3;
    std::vector<std::thread> threads;
    std::vector<int> mismatches(THREADS, 0), decoded(THREADS, 0);
    std::atomic<bool> start{false};
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&, t] {
            while (!start.load()) std::this_thread::yield();
            for (int round = 0; round < ROUNDS; round++) {
                // Every thread goes through all members, each from another
                // starting point, so that different methods run side by side.
                for (size_t k = 0; k < members.size(); k++) {
                    const GeneratedMember& m = members[(k + size_t(t)) % members.size()];
                    Split split = (t + round) % 3 == 0 ? Split::whole : Split::random;
                    FeedResult r =
                        feed_decoder(m.method, m.flags, m.data, m.plain.size(), split, uint32_t(t * 100 + round));
                    if (!r.fault.empty() || r.status != OVREL_END || r.output != m.plain) mismatches[size_t(t)]++;
                    FeedResult all = decode_all(m.method, m.flags, m.data, m.plain.size());
                    if (all.status != OVREL_END || all.output != m.plain) mismatches[size_t(t)]++;
                    decoded[size_t(t)] += 2;
                }
            }
        });
    }
    start = true;
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < THREADS; t++) {
        EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
        EXPECT_EQ(decoded[size_t(t)], int(2 * ROUNDS * members.size())) << "thread " << t;
    }
}
