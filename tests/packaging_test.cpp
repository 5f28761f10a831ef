// Installation and the Debian package: the programs and their manual pages
// land where they belong, the package says what it is and carries the licence
// and a changelog, the programs are hardened, and the programs taken out of
// the package work on an archive.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/zip_builder.h"

#ifndef BUILD_DIR
#define BUILD_DIR ""
#endif
#ifndef CMAKE_PROGRAM
#define CMAKE_PROGRAM ""
#endif
#ifndef CPACK_PROGRAM
#define CPACK_PROGRAM ""
#endif
#ifndef DPKG_DEB_PROGRAM
#define DPKG_DEB_PROGRAM ""
#endif
#ifndef GZIP_PROGRAM
#define GZIP_PROGRAM ""
#endif
#ifndef PACKAGE_VERSION
#define PACKAGE_VERSION ""
#endif
#ifndef READELF_PROGRAM
#define READELF_PROGRAM ""
#endif

namespace {

RunOptions options_for(const std::string& cwd, const std::string& input = "")
{
    RunOptions o;
    o.cwd = cwd;
    o.input = input;
    return o;
}

bool executable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

bool is_regular_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string read_text(const std::string& path) { return to_string(read_file(path)); }

std::vector<std::string> files_below(const std::string& root, const std::string& prefix = "")
{
    std::vector<std::string> found;
    DIR* dir = opendir((root + prefix).c_str());
    if (dir == nullptr) return found;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string relative = prefix + "/" + name;
        struct stat st;
        if (lstat((root + relative).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            for (const std::string& f : files_below(root, relative)) found.push_back(f);
        } else {
            found.push_back(relative);
        }
    }
    closedir(dir);
    return found;
}

// A small archive for the installed programs to work on.
std::string write_sample_archive(const TempDir& dir)
{
    ZipArchive archive;
    archive.entries.push_back(stored_entry("notes/first.txt", "The first member.\n"));
    archive.entries.push_back(stored_entry("second.txt", "The second member, a little longer.\n"));
    const std::string path = dir.file("sample.zip");
    write_file(path, archive.build());
    return path;
}

void expect_programs_work(const std::string& bin_dir, const TempDir& dir)
{
    const std::string archive = write_sample_archive(dir);

    RunResult list = run_program(bin_dir + "/ovrel", {"-l", archive});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("     18  03-25-93  12:00   notes/first.txt\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("     36  03-25-93  12:00   second.txt\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("     54                    2"), std::string::npos) << list.out;

    RunResult test = run_program(bin_dir + "/ovrel", {"-tq", archive});
    EXPECT_EQ(test.status, 0) << test.err;
    EXPECT_EQ(test.out, "No errors detected in " + archive + ".\n");

    RunResult extract = run_program(bin_dir + "/ovrel", {"-q", "sample.zip"}, options_for(dir.path));
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(read_text(dir.file("notes/first.txt")), "The first member.\n");

    RunResult names = run_program(bin_dir + "/quovane", {"-1", archive});
    EXPECT_EQ(names.status, 0) << names.err;
    EXPECT_EQ(names.out, "notes/first.txt\nsecond.txt\n");
}

// Unpacks the compressed page and compares it with the one in the sources.
void expect_page_matches_source(const std::string& installed, const std::string& name)
{
    const std::string source = read_text(std::string(SOURCE_DIR) + "/man/" + name);
    if (is_regular_file(installed + ".gz")) {
        ASSERT_TRUE(executable(GZIP_PROGRAM)) << "a compressed page but no gzip to read it";
        RunResult r = run_program(GZIP_PROGRAM, {"-dc", installed + ".gz"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, source) << installed << ".gz differs from man/" << name;
    } else {
        ASSERT_TRUE(is_regular_file(installed)) << "no page " << installed << "(.gz)";
        EXPECT_EQ(read_text(installed), source);
    }
}

TEST(Install, PutsProgramsAndPagesUnderThePrefix)
{
    if (!executable(CMAKE_PROGRAM) || std::string(BUILD_DIR).empty()) GTEST_SKIP() << "cmake not known";
    TempDir prefix;
    RunResult r = run_program(CMAKE_PROGRAM, {"--install", BUILD_DIR, "--prefix", prefix.path});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    EXPECT_TRUE(executable(prefix.file("bin/ovrel")));
    EXPECT_EQ(read_text(prefix.file("share/man/man1/ovrel.1")), read_text(std::string(SOURCE_DIR) + "/man/ovrel.1"));
    EXPECT_TRUE(executable(prefix.file("bin/quovane")));
    EXPECT_EQ(read_text(prefix.file("share/man/man1/quovane.1")), read_text(std::string(SOURCE_DIR) + "/man/quovane.1"));
    // Nothing else: no libraries, headers, test programs, compressed copies
    // or the package's own documents.
    for (const std::string& f : files_below(prefix.path)) {
        bool expected = f == "/bin/ovrel" || f == "/share/man/man1/ovrel.1" || f == "/bin/quovane" ||
                        f == "/share/man/man1/quovane.1";
        EXPECT_TRUE(expected) << "unexpected file installed: " << f;
    }

    TempDir work;
    expect_programs_work(prefix.file("bin"), work);
}

// Makes the Debian package of the build tree into a temporary folder.
//
// The build's own CPack configuration is read, and the projects it would
// install are installed here with cmake --install (stripped, as the package
// wants them); only the step that first brings the whole build tree up to date
// is left out, so that the test never rebuilds anything while other tests run
// the programs.
class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!executable(CPACK_PROGRAM)) GTEST_SKIP() << "cpack is absent";
        if (!executable(DPKG_DEB_PROGRAM)) GTEST_SKIP() << "dpkg-deb is absent";
        if (!executable(CMAKE_PROGRAM)) GTEST_SKIP() << "cmake is absent";
        const std::string config = std::string(BUILD_DIR) + "/CPackConfig.cmake";
        if (!is_regular_file(config)) GTEST_SKIP() << "no CPack configuration in " << BUILD_DIR;

        const std::string wrapper = work.file("package.cmake");
        std::ofstream out(wrapper);
        out << "include(\"" << config << "\")\n"
            << "set(stage \"" << work.file("stage") << "\")\n"
            << "set(projects ${CPACK_INSTALL_CMAKE_PROJECTS})\n"
            << "list(LENGTH projects count)\n"
            << "set(strip \"\")\n"
            << "if(CPACK_STRIP_FILES)\n  set(strip --strip)\nendif()\n"
            << "set(i 0)\n"
            << "while(i LESS count)\n"
            << "  math(EXPR c \"${i} + 2\")\n"
            << "  list(GET projects ${i} dir)\n"
            << "  list(GET projects ${c} component)\n"
            << "  execute_process(COMMAND \"" << CMAKE_PROGRAM << "\" --install \"${dir}\" --component \"${component}\"\n"
            << "                  --prefix \"${stage}${CPACK_PACKAGING_INSTALL_PREFIX}\" ${strip}\n"
            << "                  RESULT_VARIABLE result OUTPUT_QUIET)\n"
            << "  if(NOT result EQUAL 0)\n    message(FATAL_ERROR \"install of ${component} failed\")\n  endif()\n"
            << "  math(EXPR i \"${i} + 4\")\n"
            << "endwhile()\n"
            << "set(CPACK_INSTALL_CMAKE_PROJECTS \"\")\n"
            << "set(CPACK_INSTALLED_DIRECTORIES \"${stage};/\")\n";
        out.close();

        RunOptions o = options_for(work.path);
        o.timeout_seconds = 120;
        RunResult r = run_program(CPACK_PROGRAM, {"-G", "DEB", "-B", work.file("out"), "--config", wrapper}, o);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const std::string& f : files_below(work.file("out"))) {
            if (f.find('/', 1) == std::string::npos && f.size() > 4 && f.compare(f.size() - 4, 4, ".deb") == 0)
                package = work.file("out") + f;
        }
        ASSERT_FALSE(package.empty()) << "cpack made no .deb: " << r.out;
    }

    std::map<std::string, std::string> control_fields()
    {
        RunResult r = run_program(DPKG_DEB_PROGRAM, {"-f", package});
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> fields;
        std::istringstream in(r.out);
        std::string last;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] == ' ') {
                fields[last].append(1, '\n').append(line, 1, std::string::npos);
                continue;
            }
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            last = line.substr(0, colon);
            fields[last] = line.substr(colon + 1 + (line.size() > colon + 1 && line[colon + 1] == ' '));
        }
        return fields;
    }

    std::string unpack()
    {
        const std::string root = work.file("root");
        RunResult r = run_program(DPKG_DEB_PROGRAM, {"-x", package, root});
        EXPECT_EQ(r.status, 0) << r.err;
        return root;
    }

    TempDir work;
    std::string package;
};

TEST_F(DebianPackage, SaysWhatItIs)
{
    std::map<std::string, std::string> fields = control_fields();
    EXPECT_EQ(fields["Package"], "ovrel");
    EXPECT_EQ(fields["Version"], PACKAGE_VERSION);
    EXPECT_EQ(fields["Section"], "utils");
    EXPECT_NE(fields["Maintainer"].find('<'), std::string::npos) << fields["Maintainer"];
    EXPECT_NE(fields["Maintainer"].find('@'), std::string::npos) << fields["Maintainer"];
    EXPECT_FALSE(fields["Architecture"].empty());
    EXPECT_NE(fields["Depends"].find("libc6"), std::string::npos) << fields["Depends"];
    const std::string& description = fields["Description"];
    EXPECT_NE(description.find("ovrel"), std::string::npos) << description;
    EXPECT_NE(description.find("quovane"), std::string::npos) << description;
    // What is decompressed and what is not, so that nobody installs it for
    // the wrong archives.
    for (const char* said : {"stored, shrunk, reduced", "and imploded members", "Tokenized and deflated",
                             "unknown methods", "encrypted members", "later version", "are skipped"})
        EXPECT_NE(description.find(said), std::string::npos) << said << " in\n" << description;
    EXPECT_NE(description.find('\n'), std::string::npos) << "a summary line and a long description";
    std::string summary_again(1, '\n');
    summary_again.append(description, 0, description.find('\n')).append(1, '\n');
    EXPECT_EQ(description.find(summary_again), std::string::npos) << "the summary is repeated in the long description";
    EXPECT_EQ(package.substr(package.rfind('/') + 1, 6 + std::string(PACKAGE_VERSION).size() + 1),
              "ovrel_" + std::string(PACKAGE_VERSION) + "_");
}

TEST_F(DebianPackage, HoldsTheProgramsAndTheirPages)
{
    const std::string root = unpack();
    EXPECT_TRUE(executable(root + "/usr/bin/ovrel"));
    expect_page_matches_source(root + "/usr/share/man/man1/ovrel.1", "ovrel.1");
    EXPECT_TRUE(executable(root + "/usr/bin/quovane"));
    expect_page_matches_source(root + "/usr/share/man/man1/quovane.1", "quovane.1");
    if (executable(GZIP_PROGRAM)) {
        EXPECT_TRUE(is_regular_file(root + "/usr/share/man/man1/ovrel.1.gz")) << "pages are packed compressed";
    }

    for (const std::string& f : files_below(root)) {
        bool in_place = f.rfind("/usr/bin/", 0) == 0 || f.rfind("/usr/share/man/man1/", 0) == 0 ||
                        f == "/usr/share/doc/ovrel/copyright" || f == "/usr/share/doc/ovrel/changelog.Debian.gz";
        EXPECT_TRUE(in_place) << "unexpected file in the package: " << f;
    }
}

// The licence in the layout Debian reads by machine: a header paragraph, one
// paragraph for every file, and the licence's text folded under its name,
// word for word as LICENSE has it.
TEST_F(DebianPackage, HoldsTheLicenceAsItsCopyrightFile)
{
    const std::string root = unpack();
    const std::string copyright = read_text(root + "/usr/share/doc/ovrel/copyright");
    const std::string license = read_text(std::string(SOURCE_DIR) + "/LICENSE");
    ASSERT_EQ(license.rfind("MIT License\n\nCopyright (c) 2026 the ovrel authors\n\n", 0), 0u) << license;

    const std::string head = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n";
    EXPECT_EQ(copyright.rfind(head, 0), 0u) << copyright;
    const std::string files = "\n\nFiles: *\nCopyright: 2026 the ovrel authors\nLicense: MIT\n";
    size_t at = copyright.find(files);
    ASSERT_NE(at, std::string::npos) << copyright;

    // Continuation lines start with a blank; " ." stands for an empty line.
    std::string unfolded;
    std::istringstream rest(copyright.substr(at + files.size()));
    for (std::string line; std::getline(rest, line);) {
        ASSERT_FALSE(line.empty() || line[0] != ' ') << "the licence text must be the last field: " << line;
        unfolded += (line == " ." ? "" : line.substr(1)) + "\n";
    }
    EXPECT_EQ(unfolded, license.substr(license.find("Permission is hereby granted")));
}

// changelog.Debian.gz, compressed without a name or a time so that the same
// version always gives the same bytes, holds an entry for the package's
// version signed by its maintainer.
TEST_F(DebianPackage, HoldsTheChangelogOfItsVersion)
{
    if (!executable(GZIP_PROGRAM)) GTEST_SKIP() << "gzip is absent";
    const std::string root = unpack();
    const std::string path = root + "/usr/share/doc/ovrel/changelog.Debian.gz";
    Bytes packed = read_file(path);
    ASSERT_GE(packed.size(), 10u) << path;
    EXPECT_EQ(packed[0], 0x1f);
    EXPECT_EQ(packed[1], 0x8b);
    EXPECT_EQ(packed[3] & 0x08, 0) << "the file's name is stored";
    EXPECT_EQ(packed[4] | packed[5] | packed[6] | packed[7], 0) << "the file's time is stored";

    RunResult r = run_program(GZIP_PROGRAM, {"-dc", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = "ovrel (" + std::string(PACKAGE_VERSION) + ") unstable; urgency=medium\n\n";
    EXPECT_EQ(r.out.rfind(first, 0), 0u) << r.out;
    const std::string maintainer = control_fields()["Maintainer"];
    const std::string sign = "\n\n -- " + maintainer + "  Tue, 22 Dec 2026 00:00:00 +0000\n";
    ASSERT_GE(r.out.size(), sign.size());
    EXPECT_EQ(r.out.substr(r.out.size() - sign.size()), sign) << r.out;
    EXPECT_NE(r.out.find("\n  * "), std::string::npos) << "an entry holds at least one change: " << r.out;
}

TEST_F(DebianPackage, UnpackedProgramsWork)
{
    const std::string root = unpack();
    TempDir dir;
    expect_programs_work(root + "/usr/bin", dir);

    // Stripped programs still show their usage screen.
    RunResult usage = run_program(root + "/usr/bin/ovrel", {});
    EXPECT_EQ(usage.status, 0);
    EXPECT_NE(usage.out.find("Usage: ovrel"), std::string::npos);
}

// Built as Debian hardens its programs: position-independent, with the
// relocations resolved at start and then made read-only, and with stack
// canaries.
TEST(Hardening, ProgramsArePieWithFullRelroAndStackCanaries)
{
    if (!executable(READELF_PROGRAM)) GTEST_SKIP() << "readelf is absent";
    for (const char* program : {OVREL_BIN, QUOVANE_BIN}) {
        RunResult r = run_program(READELF_PROGRAM, {"-W", "-h", "-l", "-d", "--dyn-syms", program});
        ASSERT_EQ(r.status, 0) << program << ": " << r.err;
        EXPECT_NE(r.out.find("Type:                              DYN"), std::string::npos) << program << " is no PIE";
        EXPECT_NE(r.out.find("GNU_RELRO"), std::string::npos) << program << " has no RELRO segment";
        EXPECT_NE(r.out.find("BIND_NOW"), std::string::npos) << program << " resolves symbols lazily";
        EXPECT_NE(r.out.find("__stack_chk_fail"), std::string::npos) << program << " has no stack canaries";
    }
}

}  // namespace
