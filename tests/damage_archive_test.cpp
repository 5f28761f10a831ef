// An archive holding a member of every method (stored, shrunk, reduced with
// the four factors, the four imploded variants), cut short at every offset
// of its records and at a spread of offsets in the data, and with one bit
// flipped at each record byte and at a spread of data bytes. Every run of
// ovrel -t, -l, -v, -p, of an extraction with -o and of quovane -v must end by
// itself with a status of its program's table, with no sanitizer report, and
// with nothing made outside its working directory (nor anything at all, for
// the runs that write nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "support/hostile_suite.h"
#include "support/implode_encoder.h"
#include "support/reduce_encoder.h"
#include "support/run_program.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"
#include "support/zip_builder.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// The data regions behave alike from byte to byte: they are sampled. Every
// record byte is a place to cut; bits are flipped in every other one (the
// flipped bit differs from byte to byte). A sanitizer build starts each
// process far more slowly, so it samples the records too.
constexpr size_t DATA_STRIDE = SANITIZED ? 41 : 17;
constexpr size_t CUT_RECORD_STRIDE = SANITIZED ? 3 : 1;
constexpr size_t FLIP_RECORD_STRIDE = SANITIZED ? 5 : 2;
constexpr double RUN_TIMEOUT_SECONDS = 30;
constexpr int MAX_REPORTED_FAILURES = 5;

ZipEntry member(const std::string& name, uint16_t method, uint16_t flags, const Bytes& plain, const Bytes& data)
{
    ZipEntry e;
    e.name = name;
    e.method = method;
    e.flags = flags;
    e.plain = plain;
    e.data = data;
    return e;
}

struct Sample {
    Bytes archive;
    std::vector<bool> in_record;  // per byte: part of a header or the end record
};

const Sample& sample()
{
    static const Sample s = [] {
        const Bytes plain = sample_text(260, 11);
        ZipArchive a;
        a.entries.push_back(member("stored.txt", 0, 0, plain, plain));
        a.entries.push_back(member("dir/shrunk.txt", 1, 0, plain, shrink_bytes(plain)));
        for (int factor = 1; factor <= 4; factor++)
            a.entries.push_back(member("reduced" + std::to_string(factor), uint16_t(1 + factor), 0, plain,
                                       reduce_encode(plain, factor)));
        for (int variant = 0; variant < 4; variant++) {
            ImplodeOptions o;
            o.large_dictionary = variant & 1;
            o.literal_tree = variant & 2;
            a.entries.push_back(
                member("imploded" + std::to_string(variant), 6, implode_flags(o), plain, implode(plain, o)));
        }
        a.comment = to_bytes("comment");
        ZipLayout lay;
        Sample r;
        r.archive = build_archive(a, &lay);
        r.in_record.assign(r.archive.size(), false);
        auto mark = [&](size_t from, size_t count) {
            for (size_t i = from; i < from + count && i < r.in_record.size(); i++) r.in_record[i] = true;
        };
        for (size_t i = 0; i < a.entries.size(); i++) {
            mark(lay.local_offsets[i], 30 + a.entries[i].name.size());
            mark(lay.central_offsets[i], 46 + a.entries[i].name.size());
        }
        mark(lay.end_offset, r.archive.size() - lay.end_offset);
        return r;
    }();
    return s;
}

std::vector<size_t> damage_offsets(size_t record_stride)
{
    const Sample& s = sample();
    std::vector<size_t> at;
    for (size_t i = 0; i < s.archive.size(); i++)
        if (s.in_record[i] ? i % record_stride == 0 : i % DATA_STRIDE == 0) at.push_back(i);
    return at;
}

struct Damage {
    std::string what;
    Bytes bytes;
};

std::vector<Damage> truncations()
{
    std::vector<Damage> d;
    for (size_t cut : damage_offsets(CUT_RECORD_STRIDE)) d.push_back({"cut at " + std::to_string(cut), first_bytes(sample().archive, cut)});
    return d;
}

std::vector<Damage> bit_flips()
{
    std::vector<Damage> d;
    const std::vector<size_t> offsets = damage_offsets(FLIP_RECORD_STRIDE);
    for (size_t k = 0; k < offsets.size(); k++) {
        const size_t at = offsets[k];
        Bytes b = sample().archive;
        const int bit = int((k * 3) % 8);  // a different bit from byte to byte, every bit in turn
        b[at] ^= uint8_t(1 << bit);
        d.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(at), b});
    }
    return d;
}

struct Mode {
    const char* name;
    bool quovane;
    std::vector<std::string> args;  // before the archive's name
    bool writes_files;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

const std::set<int> OVREL_STATUSES = {0, 1, 2, 3, 9, 11, 50, 51};
const std::set<int> QUOVANE_STATUSES = {0, 1, 2, 3, 11, 51};

std::vector<Mode> modes()
{
    std::vector<Mode> m = {
        {"ovrel_test", false, {"-t"}, false},
        {"ovrel_list", false, {"-l"}, false},
        {"ovrel_verbose", false, {"-v"}, false},
        {"ovrel_extract", false, {"-o"}, true},
        {"ovrel_pipe", false, {"-p"}, false},
    };
    m.push_back({"quovane_verbose", true, {"-v"}, false});
    return m;
}

std::vector<std::string> entries_of(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What is wrong with one run, or empty when nothing is.
std::string check_run(const Mode& mode, const Damage& damage, const std::string& archive)
{
    TempDir outer;
    std::string cwd = outer.file("work");
    std::filesystem::create_directory(cwd);
    std::vector<std::string> args = mode.args;
    args.push_back(archive);
    RunOptions o;
    o.cwd = cwd;
    o.timeout_seconds = RUN_TIMEOUT_SECONDS;
    RunResult r = run_program(mode.quovane ? QUOVANE_BIN : OVREL_BIN, args, o);
    std::ostringstream problem;
    const std::set<int>& allowed = mode.quovane ? QUOVANE_STATUSES : OVREL_STATUSES;
    if (r.timed_out) problem << "no end within " << RUN_TIMEOUT_SECONDS << " s; ";
    else if (!allowed.count(r.status)) problem << "status " << r.status << "; ";
    if (r.err.find("ERROR: AddressSanitizer") != std::string::npos || r.err.find("runtime error:") != std::string::npos ||
        r.err.find("Sanitizer") != std::string::npos)
        problem << "sanitizer report; ";
    if (entries_of(outer.path) != std::vector<std::string>{"work"}) problem << "made something beside its folder; ";
    if (!mode.writes_files && !entries_of(cwd).empty()) problem << "made files in a run that writes none; ";
    if (problem.str().empty()) return "";
    return std::string(mode.name) + ", " + damage.what + ": " + problem.str() + "\n" + r.err.substr(0, 2000);
}

using DamageParam = std::tuple<Mode, bool>;  // the run, and truncations (true) or bit flips

HOSTILE_INPUT_SUITE(DamagedArchive);

class DamagedArchive : public ::testing::TestWithParam<DamageParam> {};

TEST_P(DamagedArchive, EndsWithAStatusOfItsTable)
{
    const Mode& mode = std::get<0>(GetParam());
    const std::vector<Damage> cases = std::get<1>(GetParam()) ? truncations() : bit_flips();
    TempDir archives;
    const std::string archive = archives.file("damaged.zip");
    int failures = 0;
    for (const Damage& d : cases) {
        write_file(archive, d.bytes);
        std::string problem = check_run(mode, d, archive);
        if (problem.empty()) continue;
        ADD_FAILURE() << problem;
        if (++failures == MAX_REPORTED_FAILURES) break;
    }
}

HOSTILE_INPUT_SUITE(DamageSample);

// The undamaged archive is read without complaint, so that the damaged runs
// above start from an archive every run understands.
TEST(DamageSample, IsWholeAndTestsClean)
{
    TempDir dir;
    write_file(dir.file("whole.zip"), sample().archive);
    RunResult r = run_program(OVREL_BIN, {"-t", dir.file("whole.zip")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    size_t verdicts = 0;
    for (size_t at = r.out.find(" OK\n"); at != std::string::npos; at = r.out.find(" OK\n", at + 1)) verdicts++;
    EXPECT_EQ(verdicts, 10u) << r.out;
    EXPECT_EQ(r.out.find("Bad CRC"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Runs, DamagedArchive, ::testing::Combine(::testing::ValuesIn(modes()), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_truncated" : "_bit_flipped");
                         });

}  // namespace
