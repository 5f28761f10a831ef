// The real archives of ../shared/fixtures/ and ../shared/bench/, made by
// other programs, through the C interface: each member whole, one byte at a
// time and in random pieces gives the size and CRC its archive records, and
// the same bytes as `ovrel -p`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/interface_feed.h"
#include "support/hostile_suite.h"
#include "support/run_program.h"
#include "support/local_members.h"

namespace {

void check_archive(const std::string& path, bool single_bytes)
{
    SCOPED_TRACE(path);
    std::vector<LocalMember> members = local_members(read_file(path));
    ASSERT_FALSE(members.empty());
    Bytes all_members;
    for (const LocalMember& m : members) {
        SCOPED_TRACE(m.name);
        if (m.method == 0) {
            all_members.insert(all_members.end(), m.data.begin(), m.data.end());
            continue;
        }
        ASSERT_TRUE(m.method >= 1 && m.method <= 6);
        FeedResult whole = decode_all(m.method, m.flags, m.data, m.size);
        EXPECT_EQ(whole.status, OVREL_END);
        EXPECT_EQ(whole.output.size(), m.size);
        EXPECT_EQ(reference_crc32(whole.output), m.crc);
        std::vector<FeedResult> fed;
        if (single_bytes) fed.push_back(feed_decoder(m.method, m.flags, m.data, m.size, Split::single_bytes));
        for (uint32_t seed = 1; seed <= 2; seed++)
            fed.push_back(feed_decoder(m.method, m.flags, m.data, m.size, Split::random, seed));
        for (const FeedResult& r : fed) {
            EXPECT_EQ(r.fault, "");
            EXPECT_EQ(r.status, OVREL_END);
            EXPECT_EQ(ovrel_crc32(0, r.output.data(), r.output.size()), m.crc);
            EXPECT_TRUE(r.output == whole.output);
        }
        all_members.insert(all_members.end(), whole.output.begin(), whole.output.end());
    }
    RunResult program = run_program(OVREL_BIN, {"-p", path});
    EXPECT_EQ(program.status, 0) << program.err;
    EXPECT_TRUE(to_bytes(program.out) == all_members) << "ovrel -p writes other bytes";
}

}  // namespace

HOSTILE_INPUT_SUITE(InterfaceRealArchives);

TEST(InterfaceRealArchives, FixturesInEverySplit)
{
    std::vector<std::string> archives = archives_in(FIXTURES_DIR);
    if (archives.empty()) GTEST_SKIP() << "no archives in " << FIXTURES_DIR;
    for (const std::string& path : archives) check_archive(path, true);
}

// A mebibyte-sized member one byte at a time takes millions of calls: the
// benchmark archives are fed in random pieces, and one byte at a time only
// where the sanitizers are not slowing every call.
TEST(InterfaceRealArchives, BenchmarkArchivesInRandomPieces)
{
    std::vector<std::string> archives = archives_in(BENCH_ARCHIVES_DIR);
    if (archives.empty()) GTEST_SKIP() << "no archives in " << BENCH_ARCHIVES_DIR;
#if defined(__SANITIZE_ADDRESS__)
    const bool single_bytes = false;
#else
    const bool single_bytes = true;
#endif
    for (const std::string& path : archives) check_archive(path, single_bytes);
}
