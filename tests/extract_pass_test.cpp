// The pass over the central directory: batches, damage found while gathering
// and at local headers, the end check, and offsets up to 4 GiB.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "extract_run.h"
#include "support/hostile_suite.h"

namespace {

// Builds archives with chosen damage, runs the extractor on them as a separate process and
// compares its messages, exit status and the files left behind. Each test fills ZipEntry values,
// joins them with archive_of, writes them into a fresh ExtractDir and then calls run or run_specs.
// The expected texts separate damage that ends the reading of the directory from damage that costs
// one member, so the tests also check which members were still extracted. Member numbers in
// messages count from zero.
const std::string PLEASE_CHECK =
    "  (please check that you have transferred or created the zipfile in the\n"
    "  appropriate BINARY mode and that you have compiled ovrel properly)\n";
// Needs PLEASE_CHECK to be constructed already, which holds because globals in one source file are
// initialised from top to bottom; keep this order.
const std::string NO_END_SIGNATURE =
    "\nwarning:  didn't find end-of-central-dir signature at end of central dir.\n" + PLEASE_CHECK;

// Two digits with a leading zero give names of equal length, so m07 sorts before m30; the loop
// below goes up to m64.
std::string name_of(int i)
{
    char name[16];
    snprintf(name, sizeof name, "m%02d", i);
    return name;
}

TEST(Batches, SixtyFiveMembersInTwoBatches)
{
    ExtractDir place;
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 65; i++) entries.push_back(stored_entry(name_of(i), "member " + std::to_string(i)));
    // Member numbers run on across the batches: the 65th is #64.
    entries[1].local_signature = {'P', 'K', 9, 9};
    entries[64].local_signature = {'P', 'K', 9, 9};
    // A skipped member takes no number. With m30 gone, the entry at index 64 is the 64th one
    // gathered and is reported as file #63, while m01 comes before the gap and stays file #1.
    entries[30].method = 8;  // skipped at gathering time
    place.write(archive_of(entries));
    RunResult r = place.run({"-tq"});
    // The skip message comes first although m01 stands earlier in the archive, because gathering
    // reads the central entries before any local header is visited.
    EXPECT_EQ(r.err,
              " skipping: m30                     compression method 8\n"
              "file #1:  bad zipfile offset (can't find local header sig)\n"
              "file #63:  bad zipfile offset (can't find local header sig)\n");
    EXPECT_EQ(r.out,
              "At least one error was detected in a.zip.\n"
              "1 file skipped because of unsupported compression or encoding.\n");
    EXPECT_EQ(r.status, 3);

    RunResult x = place.run({"-q"});
    EXPECT_EQ(x.status, 3);
    // Of the 65 members three leave no file: m01 and m64 with broken local signatures, and m30
    // with the skipped method. That leaves 62.
    EXPECT_EQ(place.tree().size(), 62u);
    EXPECT_EQ(place.contents("m63"), "member 63");
    EXPECT_FALSE(place.exists("m64"));
}

TEST(Batches, ExactlySixtyFourAndSixtyFive)
{
    // The counts lie just below, at and just above 64, and just above 128, so that a member lost
    // or repeated at a batch edge changes the number tested.
    for (int count : {63, 64, 65, 129}) {
        SCOPED_TRACE(count);
        ExtractDir place;
        std::vector<ZipEntry> entries;
        for (int i = 0; i < count; i++) {
            std::string name = "f";
            name += std::to_string(i);
            entries.push_back(stored_entry(name, std::to_string(i)));
        }
        place.write(archive_of(entries));
        RunResult r = place.run({"-tq"});
        EXPECT_EQ(r.out, "No errors detected in a.zip.\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        RunResult some = place.run_specs({"-tq"}, {"f1*"});
        int expected = 0;
        // rfind with position 0 can only match at the start, so this counts the numbers that begin
        // with 1. For 63, 64 and 65 members that is 1 and 10 to 19, 11 in all; for 129 it adds 100
        // to 128, giving 40. The total is never 1, so the plural "files" in the expected line
        // always fits.
        for (int i = 0; i < count; i++) expected += std::to_string(i).rfind('1', 0) == 0;
        EXPECT_EQ(some.out, "No errors detected in a.zip for the " + std::to_string(expected) + " files tested.\n");
    }
}

HOSTILE_INPUT_SUITE(Gathering);

// The bad signature stops the walk at the second entry, so the end signature is not found where
// the walk stopped and both messages appear. c.txt is intact but lies behind the damage and is
// never reached.
TEST(Gathering, WrongCentralSignatureEndsTheDirectory)
{
    ExtractDir place;
    ZipEntry second = stored_entry("b.txt", "b");
    second.central_signature = {'P', 'K', 1, 9};
    place.write(archive_of({stored_entry("a.txt", "a"), second, stored_entry("c.txt", "c")}));
    RunResult r = place.run({"-q"});
    EXPECT_EQ(r.err, "error:  expected central file header signature not found (file #1).\n" + PLEASE_CHECK +
                         NO_END_SIGNATURE);
    EXPECT_EQ(r.status, 3);
    // What was gathered before the damage is still extracted.
    EXPECT_EQ(place.tree(), std::vector<std::string>{"a.txt"});
}

TEST(Gathering, CentralCountShortOfTheEntries)
{
    ExtractDir place;
    ZipArchive a = archive_of({stored_entry("a.txt", "a"), stored_entry("b.txt", "b")});
    // Both counts in the end record say one entry while the directory holds two. The reader stops
    // after a.txt and finds the central header of b.txt where the end signature should be. This is
    // only a warning, hence status 1, and b.txt is not extracted.
    a.total_entries = 1;
    a.disk_entries = 1;
    place.write(a);
    RunResult r = place.run({"-q"});
    EXPECT_EQ(r.err, NO_END_SIGNATURE);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(place.tree(), std::vector<std::string>{"a.txt"});
}

// Damage at one member's local header costs that member only.
struct LocalDamageCase {
    const char* label;
    // Changes the entry before the archive is built. As a plain function pointer it accepts only
    // lambdas that capture nothing.
    void (*damage)(ZipEntry&);
    std::string err;
    int status;
};

// The damaged member is the second of three, hence file #1 in the messages. Offset 2 falls inside
// the first member's record, where the bytes read are no local signature. One row uses
// PLEASE_CHECK while the table is initialised, so the table must stay below it.
const LocalDamageCase local_damage[] = {
    {"wrong_signature", [](ZipEntry& e) { e.local_signature = {'P', 'K', 3, 9}; },
     "file #1:  bad zipfile offset (can't find local header sig)\n", 3},
    {"offset_far_past_the_end", [](ZipEntry& e) { e.local_header_offset = 0x100000; },
     "file #1:  bad zipfile offset (lseek)\n", 3},
    {"offset_past_the_end_in_last_block", [](ZipEntry& e) { e.local_header_offset = 3000; },
     "file #1:  bad zipfile offset (EOF)\n", 3},
    // In an archive below 2 GiB such an offset is taken as a negative one.
    {"offset_above_2_gib_in_small_archive", [](ZipEntry& e) { e.local_header_offset = 0x80000010; },
     "error:  attempt to seek before beginning of zipfile\n" + PLEASE_CHECK, 3},
    {"offset_into_another_record", [](ZipEntry& e) { e.local_header_offset = 2; },
     "file #1:  bad zipfile offset (can't find local header sig)\n", 3},
};

HOSTILE_INPUT_SUITE(LocalHeaders);

TEST(LocalHeaders, DamageCostsOnlyThatMember)
{
    for (const LocalDamageCase& c : local_damage) {
        SCOPED_TRACE(c.label);
        // A new directory for each case keeps files extracted by an earlier case out of the tree
        // comparison.
        ExtractDir place;
        ZipEntry broken = stored_entry("b.txt", "b");
        c.damage(broken);
        place.write(archive_of({stored_entry("a.txt", "a"), broken, stored_entry("c.txt", "c")}));
        RunResult r = place.run({"-q"});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        // c.txt comes after the broken member, so its presence shows that the run went on.
        EXPECT_EQ(place.tree(), (std::vector<std::string>{"a.txt", "c.txt"}));
    }
}

TEST(LocalHeaders, LocalValuesWin)
{
    ExtractDir place;
    ZipEntry e = stored_entry("central.txt", "contents");
    e.local_name = "local.txt";
    // The two headers carry different years, so the file's time tells which of them was used.
    e.mod_date = dos_date(2001, 1, 1);
    e.local_mod_date = dos_date(1993, 3, 25);
    place.write(archive_of({e}));
    RunResult r = place.run({});
    // The name is padded to 22 columns and one blank follows: 9 characters and 13 blanks for
    // "local.txt", plus 1, make the 14 here.
    EXPECT_EQ(r.out, " Extracting: local.txt" + std::string(14, ' ') + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(place.contents("local.txt"), "contents");
    // 25 March 1993 is day 8484 after the start of 1970, and 8484 * 86400 + 43200 = 733060800,
    // which is noon UTC. The value thus depends on the entry's time of day and the time zone as
    // well as on the date.
    EXPECT_EQ(place.mtime("local.txt"), 733060800);  // the local header's 1993 date
}

TEST(LocalHeaders, TruncatedLocalHeaderAtTheEnd)
{
    ExtractDir place;
    // The second member's local header is the archive comment, the file's
    // last 9 bytes: a signature and too few bytes behind it.
    ZipArchive a = archive_of({stored_entry("a.txt", "a"), stored_entry("z.txt", "z")});
    a.comment = to_bytes(std::string("PK\003\004") + "12345");
    ZipLayout layout;
    // This first build only measures the archive, with the comment already in place. The offset
    // set next fills a field of fixed width, so the second build has the same size and the offset
    // still points at the last 9 bytes.
    Bytes first = build_archive(a, &layout);
    a.entries.back().local_header_offset = uint32_t(first.size() - 9);
    place.write(a);
    RunResult r = place.run({"-q"});
    EXPECT_EQ(r.err, "\nfile #1:  bad local header\n");
    // Unlike the cases in local_damage, a header cut short after a good signature gives status 51;
    // a.txt, extracted before it, stays.
    EXPECT_EQ(r.status, 51);
    EXPECT_EQ(place.tree(), std::vector<std::string>{"a.txt"});
}

TEST(Names, EveryByteValueAndLongNames)
{
    ExtractDir place;
    std::string every;
    // Starts at 1, so the zero byte is left out; the name has 255 characters and stays below the
    // length at which names are cut.
    for (int c = 1; c < 256; c++) every.push_back(char(c));
    std::string long_name(1100, 'n');
    place.write(archive_of({stored_entry(every, "all bytes"), stored_entry(long_name, "long"),
                            stored_entry("after.txt", "after")}));
    RunResult r = place.run({"-q"});
    std::string kept(1024, 'n');
    // 1100 characters are cut to 1024. The message is expected twice for the one member, whose
    // name stands in both its central and its local header.
    std::string cut = "warning:  filename too long--truncating.\n[ " + kept + " ]\n";
    EXPECT_EQ(r.err, cut + cut + "caution:  renaming \"" + kept + "\" to \"nnnnnnnn\"\n");
    EXPECT_EQ(r.status, 1);
    // Controls go, Ctrl-V keeps the byte after it (0x17), the blank becomes
    // "_", "/" separates, ":" becomes "_" and ";" ends the name.
    std::string directory = "\x17_!\"#$%&'()*+,-.";
    EXPECT_EQ(place.tree(), (std::vector<std::string>{directory + "/", directory + "/0123456789_", "after.txt",
                                                      "nnnnnnnn"}));
    EXPECT_EQ(place.contents(directory + "/0123456789_"), "all bytes");
    EXPECT_EQ(place.contents("nnnnnnnn"), "long");
}

TEST(LocalHeaders, ReachedThroughTheOffsetBias)
{
    // Bytes in front that the stored offsets do not count.
    ExtractDir place;
    ZipArchive a = archive_of({stored_entry("a.txt", "aaa"), stored_entry("b.txt", "bbb")});
    a.prefix = to_bytes(std::string(5000, 'S'));
    place.write(a);
    RunResult r = place.run({"-q"});
    // The layout warning is the only message; its wording is tested with the layout checks.
    EXPECT_NE(r.err.find("warning:  extra 5000 bytes at beginning or within zipfile\n"), std::string::npos);
    // Failures at a local header are reported with "file #", so its absence shows that both
    // members were found at their shifted places.
    EXPECT_EQ(r.err.find("file #"), std::string::npos);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(place.contents("a.txt"), "aaa");
    EXPECT_EQ(place.contents("b.txt"), "bbb");
}

// Local header offsets are unsigned 32-bit: a member at 3.75 GiB is reached.
TEST(LargeArchive, MemberBeyondTwoGiB)
{
    ExtractDir place;
    ZipArchive a = archive_of({stored_entry("far.txt", "far away\n")});
    ZipLayout layout;
    Bytes bytes = build_archive(a, &layout);
    // This is 4026531840, above 2^31 and below 2^32, so the patched offsets would be negative as
    // signed 32-bit numbers but still fit the unsigned fields.
    const uint64_t at = 0xF0000000u;
    // In a central header the local header offset stands at byte 42; in the end record the start
    // of the central directory stands at byte 16. Both are raised by the size of the gap, so no
    // bytes count as extra and standard error stays empty.
    patch32(bytes, layout.central_offsets[0] + 42, uint32_t(at + layout.local_offsets[0]));
    patch32(bytes, layout.end_offset + 16, uint32_t(at + layout.central_start));
    int fd = open(place.dir.file("a.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Writing far into an empty file leaves a hole in front, so only the archive's own bytes take
    // space. A short write counts as failure, and the test is then skipped.
    bool written = pwrite(fd, bytes.data(), bytes.size(), off_t(at)) == ssize_t(bytes.size());
    close(fd);
    if (!written) GTEST_SKIP() << "the temporary file system holds no sparse file this large";
    RunResult r = place.run({});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, " Extracting: far.txt" + std::string(16, ' ') + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(place.contents("far.txt"), "far away\n");
}

}  // namespace
