// Installation and the Debian packages: the programs, the library, the Python
// package and the manual pages land where they belong; each package says
// what it is, depends on what it needs, holds exactly its files and carries
// the licence and a changelog; the programs are hardened; and what is taken
// out of the packages works.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/installed_library.h"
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
// Set where the Python package is built: the interpreter it is built for,
// and where cmake --install puts the package, relative to the prefix.
#ifndef PYTHON_PROGRAM
#define PYTHON_PROGRAM ""
#endif
#ifndef PYTHON_INSTALL_DIR
#define PYTHON_INSTALL_DIR ""
#endif
#ifndef LIBRARY_BUILT
#define LIBRARY_BUILT 0
#endif
#ifndef PACKAGE_LIBDIR
#define PACKAGE_LIBDIR "lib"
#endif
#ifndef BUILD_GENERATOR
#define BUILD_GENERATOR "Unix Makefiles"
#endif
#ifndef MAKE_PROGRAM
#define MAKE_PROGRAM "make"
#endif

namespace {

RunOptions options_for(const std::string& cwd, const std::string& input = "")
{
    RunOptions o;
    o.cwd = cwd;
    o.input = input;
    return o;
}

bool is_regular_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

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

bool starts_with(const std::string& s, const std::string& start) { return s.rfind(start, 0) == 0; }

bool ends_with(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The extension's name carries the interpreter's tag: _ovrel.cpython-311-x86_64-linux-gnu.so.
bool is_python_extension(const std::string& f, const std::string& folder)
{
    return starts_with(f, folder + "_ovrel.") && ends_with(f, ".so") && f.find('/', folder.size()) == std::string::npos;
}

// The Python package's files as installed into `site`: the extension, the
// package's files as the sources have them, and its metadata.
std::vector<std::string> python_package_files(const std::string& site)
{
    std::vector<std::string> files = {site + "ovrel/_ovrel.<tag>.so",
                                      site + "ovrel-" + std::string(PACKAGE_VERSION) + ".dist-info/METADATA"};
    for (const std::string& f : files_below(std::string(SOURCE_DIR) + "/python/ovrel"))
        if (f.find('/', 1) == std::string::npos && (ends_with(f, ".py") || ends_with(f, ".pyi") || f == "/py.typed"))
            files.push_back(site + "ovrel" + f);
    std::sort(files.begin(), files.end());
    return files;
}

// The library's files, below lib/ or lib/<multiarch>/: libovrel.so, .so.1,
// .so.<version>, .a, pkgconfig/ovrel.pc and the CMake package in
// cmake/ovrel/; and the header.
bool is_library_file(const std::string& f)
{
    if (f == "/include/ovrel.h") return true;
    size_t name = f.rfind('/');
    if (!starts_with(f, "/lib/") || name == std::string::npos) return false;
    const std::string base = f.substr(name + 1);
    const std::string folder = f.substr(0, name + 1);
    if (base == "ovrel.pc") return ends_with(folder, "/pkgconfig/");
    if (ends_with(folder, "/cmake/ovrel/"))
        return base == "ovrelConfig.cmake" || base == "ovrelConfigVersion.cmake" || base == "ovrelTargets.cmake" ||
               (starts_with(base, "ovrelTargets-") && ends_with(base, ".cmake"));
    return f.find('/', 5) >= name && (base == "libovrel.so" || base == "libovrel.so.1" || base == "libovrel.a" ||
                                     base == "libovrel.so." + std::string(PACKAGE_VERSION));
}

// The packages' folder for libraries below /usr: Debian's multiarch folder
// of the C compiler's target where it names one (lib/x86_64-linux-gnu),
// whatever prefix the build was configured for.
std::string package_libdir()
{
    if (!executable(C_COMPILER)) return PACKAGE_LIBDIR;
    RunResult r = run_program(C_COMPILER, {"-print-multiarch"});
    std::string tuple = r.status == 0 ? r.out.substr(0, r.out.find('\n')) : "";
    return tuple.empty() ? PACKAGE_LIBDIR : "lib/" + tuple;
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
    // The Python package, where it is built, in the folder its Python names.
    const std::string site = "/" + std::string(PYTHON_INSTALL_DIR) + "/";
    std::vector<std::string> python_files;
    if (!std::string(PYTHON_PROGRAM).empty()) {
        python_files = python_package_files(site);
        for (const std::string& f : python_files) {
            if (!ends_with(f, ".py")) continue;
            EXPECT_EQ(read_text(prefix.path + f), read_text(std::string(SOURCE_DIR) + "/python" + f.substr(site.size() - 1)));
        }
    }
    if (LIBRARY_BUILT) {
        EXPECT_EQ(read_text(prefix.file("share/man/man3/ovrel.3")), read_text(std::string(SOURCE_DIR) + "/man/ovrel.3"));
    }
    // Nothing else: no test programs, compressed copies or the packages' own
    // documents.
    std::vector<std::string> python_found;
    for (const std::string& f : files_below(prefix.path)) {
        const std::string listed = is_python_extension(f, site + "ovrel/") ? site + "ovrel/_ovrel.<tag>.so" : f;
        if (std::count(python_files.begin(), python_files.end(), listed) == 1) {
            python_found.push_back(listed);
            continue;
        }
        bool expected = f == "/bin/ovrel" || f == "/share/man/man1/ovrel.1" || f == "/bin/quovane" ||
                        f == "/share/man/man1/quovane.1" || f == "/share/man/man3/ovrel.3" || is_library_file(f);
        EXPECT_TRUE(expected) << "unexpected file installed: " << f;
    }
    std::sort(python_found.begin(), python_found.end());
    EXPECT_EQ(python_found, python_files);

    TempDir work;
    expect_programs_work(prefix.file("bin"), work);
}

// Makes the Debian packages of the build tree into a temporary folder.
//
// The build's own CPack configuration is used as it is, components, groups,
// names and dependencies included; only the project it installs from is a
// stand-in folder whose install script is the build's own and whose
// "preinstall" step (which would first bring the whole build tree up to date)
// does nothing, so that the test never rebuilds anything while other tests
// run the programs.
class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (BUILT_FOR_ANOTHER_MACHINE)
            GTEST_SKIP() << "built for another machine, whose libraries the packages' dependency scan does not find on the host";
        if (!executable(CPACK_PROGRAM)) GTEST_SKIP() << "cpack is absent";
        if (!executable(DPKG_DEB_PROGRAM)) GTEST_SKIP() << "dpkg-deb is absent";
        if (!executable(CMAKE_PROGRAM)) GTEST_SKIP() << "cmake is absent";
        const std::string config = std::string(BUILD_DIR) + "/CPackConfig.cmake";
        if (!is_regular_file(config)) GTEST_SKIP() << "no CPack configuration in " << BUILD_DIR;

        const std::string project = work.file("project");
        ASSERT_EQ(mkdir(project.c_str(), 0777), 0);
        write_file(project + "/cmake_install.cmake",
                   to_bytes("include(\"" + std::string(BUILD_DIR) + "/cmake_install.cmake\")\n"));
        write_file(project + "/CMakeCache.txt",
                   to_bytes("CMAKE_PROJECT_NAME:STATIC=ovrel\nCMAKE_GENERATOR:INTERNAL=" + std::string(BUILD_GENERATOR) +
                            "\nCMAKE_MAKE_PROGRAM:FILEPATH=" + std::string(MAKE_PROGRAM) + "\n"));
        write_file(project + "/Makefile", to_bytes("preinstall:\n\t@true\n"));
        write_file(project + "/build.ninja", to_bytes("build preinstall: phony\n"));
        const std::string wrapper = work.file("package.cmake");
        write_file(wrapper, to_bytes("include(\"" + config + "\")\n"
                                     "set(CPACK_INSTALL_CMAKE_PROJECTS \"" + project + ";ovrel;ALL;/\")\n"));

        RunOptions o = options_for(work.path);
        o.timeout_seconds = 120;
        RunResult r = run_program(CPACK_PROGRAM, {"-G", "DEB", "-B", work.file("out"), "--config", wrapper}, o);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const std::string& f : files_below(work.file("out"))) {
            if (f.find('/', 1) != std::string::npos || !ends_with(f, ".deb")) continue;
            const std::string path = work.file("out") + f;
            RunResult name = run_program(DPKG_DEB_PROGRAM, {"-f", path, "Package"});
            ASSERT_EQ(name.status, 0) << name.err;
            packages[name.out.substr(0, name.out.find('\n'))] = path;
        }
        ASSERT_EQ(packages.count("ovrel"), 1u) << "cpack made no package ovrel: " << r.out;
        package = packages["ovrel"];
    }

    // The path of the named package; the test is skipped when it was not made.
    std::string made(const std::string& name)
    {
        auto found = packages.find(name);
        return found == packages.end() ? "" : found->second;
    }

    std::map<std::string, std::string> control_fields(const std::string& name = "ovrel")
    {
        RunResult r = run_program(DPKG_DEB_PROGRAM, {"-f", packages[name]});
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

    // What dpkg-deb -c lists: each file or link by its path ("/usr/bin/ovrel"),
    // a link followed by " -> " and its target; folders left out.
    std::vector<std::string> contents(const std::string& name)
    {
        RunResult r = run_program(DPKG_DEB_PROGRAM, {"-c", packages[name]});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> entries;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            size_t at = line.find(" ./");
            if (at == std::string::npos || line[0] == 'd') continue;
            entries.push_back(line.substr(at + 2));
        }
        return entries;
    }

    std::string unpack(const std::string& name = "ovrel")
    {
        const std::string root = work.file("root");
        RunResult r = run_program(DPKG_DEB_PROGRAM, {"-x", packages[name], root});
        EXPECT_EQ(r.status, 0) << r.err;
        return root;
    }

    TempDir work;
    std::map<std::string, std::string> packages;  // by name
    std::string package;                           // ovrel's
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

// Each package holds exactly its files (links with their targets), and its
// own copy of the copyright file and the changelog.
TEST_F(DebianPackage, EachPackageHoldsExactlyItsFiles)
{
    const std::string lib = "/usr/" + package_libdir() + "/";
    const std::string version = PACKAGE_VERSION;
    const std::string site = "/usr/lib/python3/dist-packages/";
    const std::string python = site + "ovrel/";
    struct Row {
        std::string package;
        std::vector<std::string> files;
    };
    const Row rows[] = {
        {"ovrel", {"/usr/bin/ovrel", "/usr/bin/quovane", "/usr/share/man/man1/ovrel.1.gz",
                   "/usr/share/man/man1/quovane.1.gz"}},
        {"libovrel1", {lib + "libovrel.so." + version, lib + "libovrel.so.1 -> libovrel.so." + version}},
        {"libovrel-dev", {"/usr/include/ovrel.h", lib + "libovrel.a", lib + "libovrel.so -> libovrel.so.1",
                          lib + "pkgconfig/ovrel.pc", lib + "cmake/ovrel/ovrelConfig.cmake",
                          lib + "cmake/ovrel/ovrelConfigVersion.cmake", lib + "cmake/ovrel/ovrelTargets.cmake",
                          lib + "cmake/ovrel/ovrelTargets-<build type>.cmake", "/usr/share/man/man3/ovrel.3.gz"}},
        {"python3-ovrel", python_package_files(site)},
    };
    int made_here = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.package);
        if (made(row.package).empty()) continue;  // its part is not in this build
        made_here++;
        std::vector<std::string> expected = row.files;
        if (executable(GZIP_PROGRAM)) expected.push_back("/usr/share/doc/" + row.package + "/changelog.Debian.gz");
        expected.push_back("/usr/share/doc/" + row.package + "/copyright");
        std::vector<std::string> found = contents(row.package);
        for (std::string& f : found) {
            if (is_python_extension(f, python)) f = python + "_ovrel.<tag>.so";
            if (starts_with(f, lib + "cmake/ovrel/ovrelTargets-")) f = lib + "cmake/ovrel/ovrelTargets-<build type>.cmake";
        }
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);

        const std::string root = unpack(row.package);
        EXPECT_EQ(read_text(root + "/usr/share/doc/" + row.package + "/copyright"),
                  read_text(std::string(BUILD_DIR) + "/doc/copyright"));
    }
    if (LIBRARY_BUILT) {
        EXPECT_GE(made_here, 3) << "the library's packages were not made";
    }
    if (!std::string(PYTHON_PROGRAM).empty()) {
        EXPECT_EQ(made_here, 4) << "python3-ovrel was not made";
    }
}

// Each package's section, dependencies and description.
TEST_F(DebianPackage, EachPackageSaysWhatItIsAndWhatItNeeds)
{
    const std::string version = PACKAGE_VERSION;
    struct Row {
        std::string package, section, summary;
        std::vector<std::string> depends;  // each appears in Depends
        std::vector<std::string> said;     // each appears in the long description
    };
    const Row rows[] = {
        {"libovrel1", "libs", "decoders of the legacy ZIP compression methods (shared library)",
         {"libc6"}, {"methods 1 to 6", "shared library libovrel.so.1", "threads"}},
        {"libovrel-dev", "libdevel", "decoders of the legacy ZIP compression methods (development files)",
         {"libovrel1 (= " + version + ")"}, {"ovrel.h", "static library", "ovrel.pc", "pkg-config", "ovrel(3)"}},
        {"python3-ovrel", "python", "legacy ZIP compression methods for Python's zipfile module",
         {"libovrel1 (>= " + version + ")", "python3 (>= ", "python3 (<< "},
         {"zipfile", "ZipFile.open", "testzip", "extractall", "BadZipFile", "ovrel.Decompressor"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.package);
        if (made(row.package).empty()) continue;
        std::map<std::string, std::string> fields = control_fields(row.package);
        EXPECT_EQ(fields["Version"], version);
        EXPECT_EQ(fields["Section"], row.section);
        EXPECT_EQ(fields["Maintainer"], control_fields("ovrel")["Maintainer"]);
        EXPECT_EQ(fields["Architecture"], control_fields("ovrel")["Architecture"]);
        for (const std::string& d : row.depends) EXPECT_NE(fields["Depends"].find(d), std::string::npos) << fields["Depends"];
        const std::string& description = fields["Description"];
        EXPECT_EQ(description.substr(0, description.find('\n')), row.summary);
        for (const std::string& w : row.said) EXPECT_NE(description.find(w), std::string::npos) << w << " in\n" << description;
    }
    if (!made("libovrel-dev").empty()) {
        EXPECT_EQ(control_fields("libovrel-dev")["Depends"], "libovrel1 (= " + version + ")");
    }
    // A program built against the library comes to depend on libovrel1.
    if (!made("libovrel1").empty()) {
        RunResult shlibs = run_program(DPKG_DEB_PROGRAM, {"-I", made("libovrel1"), "shlibs"});
        EXPECT_EQ(shlibs.status, 0) << shlibs.err;
        EXPECT_EQ(shlibs.out, "libovrel 1 libovrel1 (>= " + version + ")\n");
    }
}

TEST_F(DebianPackage, DevelopmentPackageHoldsTheInterfaceAndItsPage)
{
    if (made("libovrel-dev").empty()) GTEST_SKIP() << "the library is not part of this build";
    const std::string root = unpack("libovrel-dev");
    EXPECT_EQ(read_text(root + "/usr/include/ovrel.h"), read_text(std::string(SOURCE_DIR) + "/libovrel/include/ovrel.h"));
    expect_page_matches_source(root + "/usr/share/man/man3/ovrel.3", "ovrel.3");
}

// The two library packages unpacked together, as apt would install them, are
// a tree that C programs build against both ways and run with: the
// pkg-config file and the CMake package find their paths from where they lie.
TEST_F(DebianPackage, UnpackedLibraryBuildsCProgramsBothWays)
{
    if (made("libovrel-dev").empty()) GTEST_SKIP() << "the library is not part of this build";
    const std::string missing = c_toolchain_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    unpack("libovrel1");
    const std::string root = unpack("libovrel-dev");
    const LibraryTree tree{root + "/usr", root + "/usr/" + package_libdir()};
    TempDir dir;
    const DecodeRun members = decode_run(dir);

    write_file(dir.file("decode.c"), to_bytes(DECODE_PROGRAM));
    RunResult pkg_config = tree.shell(std::string(C_COMPILER) + " -o decode decode.c $(pkg-config --cflags --libs ovrel)",
                                      dir.path);
    ASSERT_EQ(pkg_config.status, 0) << pkg_config.out << pkg_config.err;
    TempDir project;
    RunResult cmake = build_with_find_package(tree, DECODE_PROGRAM, project);
    ASSERT_EQ(cmake.status, 0) << cmake.out << cmake.err;
    EXPECT_NE(cmake.out.find("-- ovrel " PACKAGE_VERSION " in " + tree.libdir + "/cmake/ovrel\n"), std::string::npos)
        << cmake.out;

    for (const std::string& program : {dir.file("decode"), project.file("build/shared"), project.file("build/static")}) {
        SCOPED_TRACE(program);
        RunOptions o;
        o.env = {{"LD_LIBRARY_PATH", tree.libdir}};
        RunResult r = run_program(program, members.args, o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, members.expected);
    }
}

// The module and the library taken out of their packages: Python finds the
// module in the packages' folder, the module the library beside it, and
// zipfile then reads every member of the demo archive.
TEST_F(DebianPackage, UnpackedPythonModuleReadsLegacyMembers)
{
    if (made("python3-ovrel").empty()) GTEST_SKIP() << "the Python module is not part of this build";
    unpack("libovrel1");
    const std::string root = unpack("python3-ovrel");
    const std::string packages = root + "/usr/lib/python3/dist-packages";
    RunOptions o;
    o.env = {{"PYTHONPATH", packages},
             {"LD_LIBRARY_PATH", root + "/usr/" + package_libdir()},
             {"PYTHONDONTWRITEBYTECODE", "1"}};
    const std::string script = "import ovrel, zipfile\n"
                               "print(ovrel.__file__)\n"
                               "archive = zipfile.ZipFile('" + std::string(SOURCE_DIR) + "/examples/demo.zip')\n"
                               "print(archive.testzip(), len(archive.read('imploded-8k3.txt')))\n";
    RunResult r = run_program(PYTHON_PROGRAM, {"-c", script}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, packages + "/ovrel/__init__.py\nNone 2295\n");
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
