// The readers of the three fixed records and the values the extractor derives
// from a central header, in this process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "common/access_profile.h"
#include "common/archive_input.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// Builds small archives in memory, writes them to a temporary folder and runs the record readers
// on them, comparing the global header structures and derived values with what was put in. The
// readers work on global state, so the fixture resets it before each test and clears it
// afterwards. A test opens its bytes first, then seeks, then reads the signature of a central or
// local header before its fields. The end record is read from its signature on in one call.
class RecordReaders : public ::testing::Test {
protected:
    TempDir dir;
    uint8_t block[BLOCK_SIZE + CARRY_SIZE] = {};
    MemberInfo member{};
    ZipLayout layout;

    void SetUp() override
    {
        // A profile changed by an earlier test in the same process would otherwise decide what
        // this one derives.
        access_profile = AccessProfile{};
        // The values derived from a central header land in this record, where the tests look for
        // them.
        current_member = &member;
        // This comes before any test body because read_signature compares against the signatures
        // it prepares.
        assemble_signatures();
    }

    void TearDown() override
    {
        close_archive();
        access_profile = AccessProfile{};
        // `member` dies with the fixture, so the global pointer must not outlive it.
        current_member = nullptr;
        offset_bias = 0;
    }

    // Replaces the archive under test; a test may call it several times, and each call overwrites
    // a.zip. The name, size and buffer are set before open_archive. An ASSERT in here leaves only
    // this function, not the calling test.
    void open_bytes(const Bytes& bytes)
    {
        write_file(dir.file("a.zip"), bytes);
        snprintf(archive_name, sizeof archive_name, "%s", dir.file("a.zip").c_str());
        archive_size = int64_t(bytes.size());
        input = InputBuffer{};
        input.block = block;
        offset_bias = 0;
        ASSERT_EQ(open_archive(), 0);
        // No block of the file has a negative offset, so the zeroed buffer can't pass for the
        // block at offset 0.
        input.block_offset = -BLOCK_SIZE;  // nothing loaded yet
    }

    // Keeps the offsets in `layout`, which read_central needs to find the headers.
    void open_archive_of(const ZipArchive& a) { open_bytes(build_archive(a, &layout)); }

    // Reads the central header of member i; false when its signature is not there.
    int read_central(size_t i)
    {
        // at() throws for an index with no entry. The signature has to be consumed first, since
        // read_central_header starts at the field after it; a signature that does not match gives
        // -1, any other result is the reader's status.
        EXPECT_EQ(seek_archive(int64_t(layout.central_offsets.at(i))), STATUS_OK);
        if (!read_signature(central_signature)) return -1;
        return read_central_header();
    }
};

// One made-by system with the host number and the lowercase flag that the central reader must
// derive from it.
struct HostCase {
    const char* name;
    uint8_t made_by_system;
    bool keep_case;
    uint32_t host_system;
    bool lowercase_name;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter to the shared fixture, which stays usable for the plain TEST_F cases.
class HostValues : public RecordReaders, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostValues, DerivedFromMadeBySystem)
{
    const HostCase& c = GetParam();
    ZipEntry e = stored_entry("NAME", "x");
    e.made_by_system = c.made_by_system;
    ZipArchive a;
    a.entries.push_back(e);
    open_archive_of(a);
    access_profile.keep_case = c.keep_case;
    // Starting from the opposite of the expected value means that a reader which leaves the flag
    // alone fails every row.
    member.lowercase_name = !c.lowercase_name;  // must be overwritten either way
    ASSERT_EQ(read_central(0), STATUS_OK);
    EXPECT_EQ(member.host_system, c.host_system);
    EXPECT_EQ(member.lowercase_name, c.lowercase_name);
}

// Systems above 10 are reduced to 10, as the rows for 11 and 255 show. Names are lowercased here
// for systems 0, 2, 4 and 9, and keep_case turns that off without changing the host number.
INSTANTIATE_TEST_SUITE_P(Hosts, HostValues,
                         ::testing::Values(HostCase{"fat", 0, false, 0, true},
                                           HostCase{"amiga", 1, false, 1, false},
                                           HostCase{"vms", 2, false, 2, true},
                                           HostCase{"unix", 3, false, 3, false},
                                           HostCase{"cms", 4, false, 4, true},
                                           HostCase{"hpfs", 6, false, 6, false},
                                           HostCase{"cpm", 9, false, 9, true},
                                           HostCase{"ten", 10, false, 10, false},
                                           HostCase{"eleven", 11, false, 10, false},
                                           HostCase{"top", 255, false, 10, false},
                                           HostCase{"fat_keep_case", 0, true, 0, false},
                                           HostCase{"cpm_keep_case", 9, true, 9, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordReaders, MethodLabels)
{
    // The order matters: 300 follows 65535, so a shorter label must fully replace a longer one,
    // and the known method 1 comes last to show that it leaves the label of 300 in place.
    const uint16_t methods[] = {0, 6, 8, 9, 65535, 300, 1};
    const char* labels[] = {"Stored", "Implode", "Deflate", "Unk:009", "Unk:65535", "Unk:300", "Shrunk"};
    ZipArchive a;
    for (uint16_t m : methods) {
        ZipEntry e = stored_entry("m", "x");
        e.method = m;
        a.entries.push_back(e);
    }
    open_archive_of(a);
    for (size_t i = 0; i < std::size(methods); i++) {
        // method_index and the label are overwritten by each read, so they are checked before the
        // next header is read.
        ASSERT_EQ(read_central(i), STATUS_OK);
        EXPECT_STREQ(method_names[method_index], labels[i]) << "method " << methods[i];
    }
    // The label is rewritten only for methods of 9 or more.
    EXPECT_STREQ(unknown_method_label, "Unk:300");
}

TEST_F(RecordReaders, CentralFieldsAcrossABlockBoundary)
{
    // The bytes within each multi-byte field differ, so a swapped byte order or a shifted field
    // gives a wrong value.
    ZipEntry e = stored_entry("abc", "x");
    e.made_by_version = 0x11;
    e.made_by_system = 0x03;
    e.needed_version = 0x14;
    e.needed_system = 0x05;
    e.flags = 0x8421;
    e.method = 0x0102;
    e.mod_time = 0xA1B2;
    e.mod_date = 0xC3D4;
    e.crc32 = 0x89ABCDEF;
    e.compressed_size = 0x01020304;
    e.uncompressed_size = 0xF0E0D0C0;
    e.extra_length = 0x0506;
    e.comment_length = 0x0708;
    e.start_disk = 0x090A;
    e.internal_attributes = 0x0B0C;
    e.external_attributes = 0x8D8E8F90;
    e.local_header_offset = 0xFEDCBA98;
    ZipArchive a;
    a.entries.push_back(e);
    // Put the central header so that it crosses from block 0 into block 1 at an odd position.
    ZipLayout first;
    // The first build only measures where the central header starts without padding. The padding
    // then moves it to 21 bytes before the end of block 0, leaving 25 of its 46 bytes in block 1.
    // The cut falls inside compressed_size at header offset 20: its byte 04 is in block 0, and 03
    // 02 01 are in block 1.
    build_archive(a, &first);
    a.before_central = Bytes(BLOCK_SIZE - 21 - first.central_start, 'g');
    open_archive_of(a);
    // Proves that the padding put the header on the boundary; without this the test could pass
    // with no crossing at all.
    ASSERT_EQ(layout.central_start, size_t(BLOCK_SIZE - 21));
    ASSERT_EQ(read_central(0), STATUS_OK);
    const CentralFileHeader& h = central_header;
    EXPECT_EQ(h.made_by_version, 0x11);
    EXPECT_EQ(h.made_by_system, 0x03);
    EXPECT_EQ(h.needed_version, 0x14);
    EXPECT_EQ(h.needed_system, 0x05);
    EXPECT_EQ(h.flags, 0x8421);
    EXPECT_EQ(h.method, 0x0102);
    EXPECT_EQ(h.mod.time, 0xA1B2);
    EXPECT_EQ(h.mod.date, 0xC3D4);
    EXPECT_EQ(h.crc32, 0x89ABCDEFu);
    EXPECT_EQ(h.compressed_size, 0x01020304u);
    EXPECT_EQ(h.uncompressed_size, 0xF0E0D0C0u);
    EXPECT_EQ(h.name_length, 3);
    EXPECT_EQ(h.extra_length, 0x0506);
    EXPECT_EQ(h.comment_length, 0x0708);
    EXPECT_EQ(h.start_disk, 0x090A);
    EXPECT_EQ(h.internal_attributes, 0x0B0C);
    EXPECT_EQ(h.external_attributes, 0x8D8E8F90u);
    EXPECT_EQ(h.local_header_offset, 0xFEDCBA98u);
    // The reader leaves the input on the name.
    char name[4] = {};
    ASSERT_EQ(read_archive_bytes(reinterpret_cast<uint8_t*>(name), 3), 3u);
    EXPECT_STREQ(name, "abc");
}

TEST_F(RecordReaders, LocalFieldsAndTheValuesTheyPrime)
{
    // The local_ fields are set apart from the central ones, so the values checked below must come
    // from the local header.
    ZipEntry e = stored_entry("n", "x");
    e.local_needed_version = 0x0A;
    e.local_needed_system = 0x06;
    e.local_flags = 0x0006;
    e.local_method = 6;
    e.local_mod_time = 0x1234;
    e.local_mod_date = 0x5678;
    e.local_crc32 = 0xDEADBEEF;
    // As a signed 32-bit number 0x80000001 would be -2147483647; the test expects 2147483649 in
    // compressed_left.
    e.local_compressed_size = 0x80000001u;
    e.local_uncompressed_size = 0x90000002u;
    e.local_extra = Bytes(5, 'e');
    ZipArchive a;
    a.entries.push_back(e);
    open_archive_of(a);
    ASSERT_EQ(seek_archive(0), STATUS_OK);
    ASSERT_TRUE(read_signature(local_signature));
    ASSERT_EQ(read_local_header(), STATUS_OK);
    const LocalFileHeader& h = local_header;
    EXPECT_EQ(h.needed_version, 0x0A);
    EXPECT_EQ(h.needed_system, 0x06);
    EXPECT_EQ(h.flags, 0x0006);
    EXPECT_EQ(h.method, 6);
    EXPECT_EQ(h.mod.time, 0x1234);
    EXPECT_EQ(h.mod.date, 0x5678);
    EXPECT_EQ(h.crc32, 0xDEADBEEFu);
    EXPECT_EQ(h.name_length, 1);
    EXPECT_EQ(h.extra_length, 5);
    // Sizes above 2 GiB stay positive.
    EXPECT_EQ(compressed_left, int64_t(0x80000001u));
    EXPECT_EQ(expected_size, 0x90000002u);
}

TEST_F(RecordReaders, EndRecordFields)
{
    // With no entries the end record is the first thing in the file, hence the seek to 0.
    ZipArchive a;
    a.disk_number = 0x0102;
    a.central_dir_disk = 0x0304;
    a.disk_entries = 0x0506;
    a.total_entries = 0x0708;
    a.central_dir_size = 0x90A0B0C0u;
    a.central_dir_offset = 0xD0E0F001u;
    a.comment = to_bytes("hello");
    open_archive_of(a);
    ASSERT_EQ(seek_archive(0), STATUS_OK);
    // No read_signature comes before this call: the record is read whole, signature included, and
    // the input is left on the comment.
    ASSERT_EQ(read_end_record(), STATUS_OK);
    EXPECT_EQ(end_record.disk_number, 0x0102);
    EXPECT_EQ(end_record.central_dir_disk, 0x0304);
    EXPECT_EQ(end_record.disk_entries, 0x0506);
    EXPECT_EQ(end_record.total_entries, 0x0708);
    EXPECT_EQ(end_record.central_dir_size, 0x90A0B0C0u);
    EXPECT_EQ(end_record.central_dir_offset, 0xD0E0F001u);
    EXPECT_EQ(end_record.comment_length, 5);
    char comment[6] = {};
    ASSERT_EQ(read_archive_bytes(reinterpret_cast<uint8_t*>(comment), 5), 5u);
    EXPECT_STREQ(comment, "hello");
}

TEST_F(RecordReaders, RecordsCutShortGive51)
{
    ZipArchive a;
    a.entries.push_back(stored_entry("n", "x"));
    Bytes whole = build_archive(a, &layout);
    // A central header has 42 bytes after its signature and this file holds 41 of them. `layout`
    // still describes the whole archive, so read_central finds the header.
    open_bytes(first_bytes(whole, layout.central_offsets[0] + 4 + 41));
    ASSERT_EQ(read_central(0), STATUS_ARCHIVE_ENDED);

    // The same for a local header: 25 of the 26 bytes after the signature.
    open_bytes(first_bytes(whole, 4 + 25));
    ASSERT_EQ(seek_archive(0), STATUS_OK);
    ASSERT_TRUE(read_signature(local_signature));
    EXPECT_EQ(read_local_header(), STATUS_ARCHIVE_ENDED);

    // An end record takes 22 bytes, so 21 are one too few.
    open_bytes(Bytes(21, 0));
    ASSERT_EQ(seek_archive(0), STATUS_OK);
    EXPECT_EQ(read_end_record(), STATUS_ARCHIVE_ENDED);
}

// Two bytes of a signature at the end of the file must not match on what an
// earlier, whole signature left in the buffer.
TEST_F(RecordReaders, short_signature_read)
{
    // The first read uses up four bytes and leaves just 'P' and 'K' for the second.
    Bytes f = {'P', 'K', 1, 2, 'P', 'K'};
    open_bytes(f);
    ASSERT_EQ(seek_archive(0), STATUS_OK);
    EXPECT_TRUE(read_signature(central_signature));
    // Starts at a value that is no byte count, so the 2 must have been stored by the call.
    int got = -1;
    EXPECT_FALSE(read_signature(central_signature, &got));
    EXPECT_EQ(got, 2);
}

TEST_F(RecordReaders, InformationProfileDerivesNothing)
{
    ZipEntry e = stored_entry("NAME", "x");
    e.made_by_system = 0;
    e.method = 12;
    ZipArchive a;
    a.entries.push_back(e);
    open_archive_of(a);
    // With this off the reader must fill central_header and nothing else; the null current_member
    // below would be no place to store derived values.
    access_profile.derive_member_values = false;
    current_member = nullptr;  // the lister keeps no member record
    // An arbitrary mark that must survive the read, although the header holds method 12.
    method_index = 3;
    ASSERT_EQ(read_central(0), STATUS_OK);
    EXPECT_EQ(method_index, 3);
    EXPECT_EQ(central_header.method, 12);
}

}  // namespace
