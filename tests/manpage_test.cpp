// The manual pages: they render without a single formatter warning, and what
// they quote (options, examples, questions, messages, exit statuses, version)
// agrees with what the programs do; the library's page ovrel(3) declares
// every function and status of ovrel.h, and its example builds and decodes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
// The library's own code warns falsely of an unset member under some
// optimisation levels; the warning is about the header, not this test.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "extract_run.h"
#include "support/implode_encoder.h"
#include "support/run_program.h"
#include "support/sample_bytes.h"
#include "support/zip_builder.h"

#ifndef GROFF_PROGRAM
#define GROFF_PROGRAM ""
#endif
#ifndef MAN_PROGRAM
#define MAN_PROGRAM ""
#endif
#ifndef PACKAGE_VERSION
#define PACKAGE_VERSION ""
#endif
// Where the library is built, its folder, and a C compiler to build against it.
#ifndef LIBRARY_DIR
#define LIBRARY_DIR ""
#endif
#ifndef CC_PROGRAM
#define CC_PROGRAM ""
#endif

namespace {

const std::string kManDir = std::string(SOURCE_DIR) + "/man";

// The programs extract into their working folder, so cwd keeps what they write inside the test's
// own folder. The input answers the questions they ask.
RunOptions options_for(const std::string& cwd, const std::string& input = "")
{
    RunOptions o;
    o.cwd = cwd;
    o.input = input;
    return o;
}

std::string page_path(const std::string& name) { return kManDir + "/" + name + ".1"; }

// The page as plain text, one paragraph per line (a line length far beyond
// any paragraph, no hyphenation), without bold or underline.
std::string render_plain_file(const std::string& path)
{
    // The flags behind -P go to the output driver. Without them escape sequences or overstruck
    // letters would stand inside the words, and the text searches of the tests would miss. The
    // check below is an EXPECT because a fatal gtest assertion cannot be used in a function that
    // returns a value.
    RunResult r = run_program(GROFF_PROGRAM, {"-man", "-Tascii", "-rLL=4000n", "-rHY=0", "-P-cbou", path});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::string render_plain(const std::string& name) { return render_plain_file(page_path(name)); }

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of one section: from its heading (a line starting in column 0)
// to the next heading.
std::vector<std::string> section(const std::string& rendered, const std::string& heading)
{
    // The heading must match the whole line. A subsection heading is indented and therefore stays
    // part of its section, while the page's footer starts in column 0 and ends the last one. A
    // section that does not exist gives an empty result, which the callers take for its absence.
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : lines_of(rendered)) {
        bool is_heading = !line.empty() && line[0] != ' ';
        if (is_heading) {
            if (inside) break;
            inside = (line == heading);
            continue;
        }
        if (inside) out.push_back(line);
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Runs of blanks collapsed to one, so that a message quoted in a filled
// paragraph compares with the program's own text.
std::string squeezed(const std::string& text)
{
    // A blank is written just before the next visible character, so blanks at the start and the
    // end vanish: "  a \n b " becomes "a b". Both sides of a comparison must go through here.
    std::string s;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            blank = true;
            continue;
        }
        if (blank && !s.empty()) s += ' ';
        blank = false;
        s += c;
    }
    return s;
}

// The tags of the tagged paragraphs of a section: "-x", "0", "51" ...
std::set<std::string> tags(const std::vector<std::string>& lines)
{
    // Running text is indented by the same seven columns as a tag. What tells them apart is that a
    // tag is one word with nothing behind it or at least two blanks: "       51     text" gives
    // "51", while a sentence has a single blank after its first word. A tag of two words is not
    // found, nor is one in a deeper indented list.
    static const std::regex tag_line(R"(^ {7}(\S+)( {2,}.*)?$)");
    std::set<std::string> found;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, tag_line)) found.insert(m[1]);
    }
    return found;
}

// Every option tag of the page, subsections included.
std::set<std::string> option_tags(const std::string& rendered)
{
    std::set<std::string> found;
    // This reads the whole page instead of one section and asks for a leading dash, so that
    // one-word tags of other lists, such as the exit statuses, stay out.
    static const std::regex tag_line(R"(^ {7}(-\S+)( {2,}.*)?$)");
    for (const std::string& line : lines_of(rendered)) {
        std::smatch m;
        if (std::regex_match(line, m, tag_line)) found.insert(m[1]);
    }
    return found;
}

// The option words a usage screen shows at the start of its columns.
std::set<std::string> usage_options(const std::string& usage)
{
    std::set<std::string> found;
    // The two blanks behind the word are the gap between an option and its description. An option
    // mentioned in the middle of a sentence has one blank behind it and is not taken.
    static const std::regex option(R"((?:^|\s)(-[A-Za-z0-9]+)\s{2})");
    for (const std::string& line : lines_of(usage)) {
        // The example commands below this line contain options too, which are not entries of the
        // table.
        if (line.rfind("Examples", 0) == 0) break;
        for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it)
            found.insert((*it)[1]);
    }
    return found;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so in a helper it
// would leave the helper and the test would run on. It belongs at the top of a test, before the
// first rendering.
#define REQUIRE_GROFF()                                                     \
    do {                                                                    \
        if (!executable(GROFF_PROGRAM)) GTEST_SKIP() << "groff is absent"; \
    } while (0)

// The parameter is the page's file name without its suffix and at the same time the name of the
// program it describes.
class EachManualPage : public ::testing::TestWithParam<std::string> {};

TEST_P(EachManualPage, RendersWithoutWarnings)
{
    const std::string page = page_path(GetParam());
    ASSERT_EQ(access(page.c_str(), R_OK), 0) << page;
    RunResult r;
    if (executable(GROFF_PROGRAM)) {
        // With -z groff formats the page but prints nothing, and -ww turns on all its warnings.
        // Warnings do not change the exit status, so the empty stderr is the check that matters.
        r = run_program(GROFF_PROGRAM, {"-man", "-Tutf8", "-ww", "-z", page});
    } else if (executable(MAN_PROGRAM)) {
        RunOptions o;
        // A fixed width keeps the result from depending on the terminal the tests run in.
        o.env = {{"MANWIDTH", "80"}};
        r = run_program(MAN_PROGRAM, {"--warnings=w", "-l", page}, o);
    } else {
        GTEST_SKIP() << "neither groff nor man is on this machine";
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << "formatter warnings for " << page;
}

TEST_P(EachManualPage, RendersAtNarrowWidthWithoutWarnings)
{
    // A terminal of 50 columns: tags and quoted messages must still fit
    // without complaints about lines that cannot be broken or adjusted.
    REQUIRE_GROFF();
    // The register LL sets the line length here, which is a matter of groff's own command line;
    // there is no way round through man as in the test above.
    RunResult r = run_program(GROFF_PROGRAM, {"-man", "-Tutf8", "-ww", "-z", "-rLL=50n", page_path(GetParam())});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_P(EachManualPage, HasTheUsualSections)
{
    REQUIRE_GROFF();
    const std::string text = render_plain(GetParam());
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"})
        EXPECT_FALSE(section(text, heading).empty()) << "no section " << heading << " in " << GetParam();
}

// A program's page carries the version and date of the program's own banner
// ("ovrel 0.1.0 (2026-12-22): ..."), which is not the library's version.
TEST_P(EachManualPage, HeaderNamesThePageAndTheProgramsVersion)
{
    // This reads the page's source, not its rendering, so the test needs no groff.
    const std::string source = read_text(page_path(GetParam()));
    std::string upper = GetParam();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const std::string expected = ".TH " + upper + " 1 ";
    ASSERT_EQ(source.compare(0, expected.size(), expected), 0) << source.substr(0, 60);
    const std::string first_line = source.substr(0, source.find('\n'));

    // Called without arguments, both programs print their usage screen with the banner on stdout.
    RunResult usage = run_program(GetParam() == "ovrel" ? OVREL_BIN : QUOVANE_BIN, {});
    std::smatch banner;
    // Group 1 is the version and group 2 the date. The match holds iterators into usage.out, so
    // usage must stay alive and unchanged as long as banner is used.
    ASSERT_TRUE(std::regex_search(usage.out, banner, std::regex(GetParam() + " ([0-9.]+) \\(([0-9-]+)\\): ")))
        << usage.out;
    // The date comes first, then the version, the reverse of the banner. The quoted package is
    // "ovrel" on both pages, so the page of quovane has "ovrel" here in front of the version that
    // quovane prints.
    EXPECT_EQ(first_line, expected + banner[2].str() + " \"ovrel " + banner[1].str() + "\" \"User Commands\"");
}

TEST_P(EachManualPage, NameLineCanBeIndexed)
{
    // The index of manual pages reads "name \- summary" right after .SH NAME.
    const std::string source = read_text(page_path(GetParam()));
    const std::string heading = ".SH NAME\n";
    size_t at = source.find(heading);
    ASSERT_NE(at, std::string::npos);
    // The text between the heading's own newline and the next one, that is, the single line below
    // .SH NAME.
    const std::string line = source.substr(at + heading.size(), source.find('\n', at + heading.size()) - at - heading.size());
    EXPECT_EQ(line.rfind(GetParam() + " \\- ", 0), 0u) << line;
}

TEST_P(EachManualPage, SeeAlsoNamesTheOtherProgram)
{
    REQUIRE_GROFF();
    const std::string other = GetParam() == "ovrel" ? "quovane(1)" : "ovrel(1)";
    EXPECT_NE(joined(section(render_plain(GetParam()), "SEE ALSO")).find(other), std::string::npos);
}

// A further page needs more than a name here: the tests above treat every name other than "ovrel"
// as quovane, both for the program they run and for the page they expect under SEE ALSO.
INSTANTIATE_TEST_SUITE_P(Pages, EachManualPage, ::testing::Values("ovrel", "quovane"));

TEST(OvrelManual, DescribesEveryOptionAndModifier)
{
    REQUIRE_GROFF();
    const std::set<std::string> described = option_tags(render_plain("ovrel"));
    for (const char* option : {"-x", "-c", "-p", "-f", "-u", "-t", "-l", "-v", "-z", "-a", "-n", "-o", "-j", "-q", "-s",
                               "-U", "-V"})
        EXPECT_TRUE(described.count(option)) << option << " has no paragraph of its own";
    // The doubled forms are modifiers explained in the text of another option, without a tag of
    // their own, so they are looked for in the words of the section.
    const std::string options = joined(section(render_plain("ovrel"), "OPTIONS"));
    EXPECT_NE(options.find("-qq"), std::string::npos);
    EXPECT_NE(options.find("-ll"), std::string::npos);
}

TEST(OvrelManual, DescribesEveryOptionOfTheUsageScreen)
{
    REQUIRE_GROFF();
    RunResult usage = run_program(OVREL_BIN, {});
    ASSERT_EQ(usage.status, 0);
    const std::set<std::string> shown = usage_options(usage.out);
    // This guards the loop below: if the layout of the usage screen changed so that
    // usage_options() found little or nothing, the loop would pass without checking anything. The
    // bound is the number of options listed in the test above.
    ASSERT_GE(shown.size(), 17u) << usage.out;
    const std::set<std::string> described = option_tags(render_plain("ovrel"));
    const std::string text = render_plain("ovrel");
    for (const std::string& option : shown) {
        // The usage screen gives -qq an entry of its own but the manual has no tag for it, so
        // finding it anywhere in the text is enough.
        if (option == "-qq") {
            EXPECT_NE(text.find("-qq"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(described.count(option)) << option << " is on the usage screen but not in the manual";
    }
}

TEST(OvrelManual, CarriesTheExamplesOfTheUsageScreen)
{
    REQUIRE_GROFF();
    RunResult usage = run_program(OVREL_BIN, {});
    ASSERT_EQ(usage.status, 0);
    const std::string examples = squeezed(joined(section(render_plain("ovrel"), "EXAMPLES")));
    int seen = 0;
    for (const std::string& line : lines_of(usage.out)) {
        size_t arrow = line.find("=>");
        // An example has the form "command => explanation". Asking for the program's name as well
        // leaves out other lines that happen to have an arrow.
        if (arrow == std::string::npos || line.find("ovrel ") == std::string::npos) continue;
        // The explanation behind the arrow may be worded differently in the manual; the command
        // itself must be the same apart from its spacing.
        const std::string command = squeezed(line.substr(0, arrow));
        ++seen;
        EXPECT_NE(examples.find(command), std::string::npos) << "example \"" << command << "\" missing";
    }
    // Without this count, a usage screen whose examples had lost their arrows would pass
    // unchecked. Adding or removing an example there means changing the number here.
    EXPECT_EQ(seen, 3) << usage.out;
}

TEST(OvrelManual, ListsExactlyTheExitStatuses)
{
    REQUIRE_GROFF();
    // The sets are compared whole, so a status missing from the page fails as well as one too
    // many. The list is kept by hand and is not derived from the program.
    const std::set<std::string> expected = {"0", "1", "2", "3", "4", "9", "10", "11", "50", "51"};
    EXPECT_EQ(tags(section(render_plain("ovrel"), "EXIT STATUS")), expected);
}

TEST(OvrelManual, QuotesTheCombinationMessageAsPrinted)
{
    REQUIRE_GROFF();
    // The test makes no archive: the pair of options is refused with status 10 all the same.
    RunResult r = run_program(OVREL_BIN, {"-at", "archive"});
    ASSERT_EQ(r.status, 10);
    // Only the first line of stderr is the message to compare; whatever follows it is not expected
    // in the manual.
    const std::string message = r.err.substr(0, r.err.find('\n'));
    ASSERT_EQ(message.rfind("error:", 0), 0u) << r.err;
    EXPECT_NE(squeezed(render_plain("ovrel")).find(squeezed(message)), std::string::npos) << message;
}

TEST(OvrelManual, EveryForbiddenPairIsListed)
{
    // Each pair named in the program's message is refused by the program and
    // appears in the manual's list of combinations.
    REQUIRE_GROFF();
    const std::vector<std::string> options = section(render_plain("ovrel"), "OPTIONS");
    // The pairs are kept by hand and must follow the program's message. The loop finds a pair that
    // the manual leaves out, but not one that the manual lists in excess.
    for (const char* pair : {"-at", "-av", "-ct", "-cu", "-cv", "-fn", "-tu", "-tv", "-uv"}) {
        RunResult r = run_program(OVREL_BIN, {pair, "archive"});
        EXPECT_EQ(r.status, 10) << pair;
        // "-at" is taken apart into "-a" and "-t", the way the manual writes the two sides of a
        // combination.
        const std::string first = std::string("-") + pair[1];
        const std::string second = std::string("-") + pair[2];
        bool listed = false;
        for (const std::string& line : options) {
            // The page is rendered with very long lines, so one combination stands complete on one
            // line: "-a with -t" splits into "-a" on the left and " with -t" on the right.
            if (line.find(" with ") == std::string::npos) continue;
            const std::string left = line.substr(0, line.find(" with "));
            const std::string right = line.substr(line.find(" with "));
            auto has = [](const std::string& s, const std::string& opt) {
                // The characters around the option must not be letters, nor may a dash precede it,
                // or "-a" would be found inside "-at".
                std::regex word("(^|[^-A-Za-z])" + opt + "([^A-Za-z]|$)");
                return std::regex_search(s, word);
            };
            // A refused pair has no order, so the manual may name either option first.
            if ((has(left, first) && has(right, second)) || (has(left, second) && has(right, first))) listed = true;
        }
        EXPECT_TRUE(listed) << pair << " is not in the list of forbidden combinations";
    }
    EXPECT_NE(joined(options).find("status 10"), std::string::npos);
}

TEST(OvrelManual, QuotesTheReplaceQuestionAsAsked)
{
    REQUIRE_GROFF();
    TempDir dir;
    ZipArchive archive;
    // The member is called "name" because the manual quotes the question with that very word. The
    // file written below under the same name is what makes the program ask.
    archive.entries.push_back(stored_entry("name", "new contents\n"));
    write_file(dir.file("a.zip"), archive.build());
    write_file(dir.file("name"), to_bytes("old\n"));
    RunResult r = run_program(OVREL_BIN, {"a.zip"}, options_for(dir.path, "n\n"));
    const std::string question = "replace name?";
    size_t at = r.err.find(question);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The question is taken up to and including its first colon, so the choices it offers are
    // compared as well.
    const std::string asked = r.err.substr(at, r.err.find(':', at) + 1 - at);
    EXPECT_NE(squeezed(render_plain("ovrel")).find(squeezed(asked)), std::string::npos) << asked;
    EXPECT_EQ(to_string(read_file(dir.file("name"))), "old\n") << "the answer n must keep the file";
}

TEST(OvrelManual, QuotesTheVmsQuestionAsAsked)
{
    REQUIRE_GROFF();
    TempDir dir;
    ZipArchive archive;
    ZipEntry entry = stored_entry("name", "record\n");
    // This value makes the program take the member for one from VMS and ask before it extracts it.
    entry.needed_system = 2;
    archive.entries.push_back(entry);
    write_file(dir.file("a.zip"), archive.build());
    RunResult r = run_program(OVREL_BIN, {"a.zip"}, options_for(dir.path, "n\n"));
    size_t at = r.err.find("name:");
    ASSERT_NE(at, std::string::npos) << r.err;
    // The rest of the line from the member's name on, since this question is not cut at a colon:
    // the first one stands right behind the name.
    std::string asked = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(asked.find("VMS"), std::string::npos) << asked;
    EXPECT_NE(squeezed(render_plain("ovrel")).find(squeezed(asked)), std::string::npos) << asked;
    EXPECT_EQ(r.status, 1) << "a declined member counts as skipped";
}

TEST(OvrelManual, QuotesTheWriteErrorQuestionAsAsked)
{
    REQUIRE_GROFF();
    TempDir dir;
    // The member's target is a device on which every write fails for lack of space. It has to
    // exist before the run, so that the program opens it instead of creating a file.
    if (!make_full_device(dir.file("name"))) GTEST_SKIP() << "no full device can be made here";
    ZipArchive archive;
    archive.entries.push_back(stored_entry("name", filler_text(20000)));
    write_file(dir.file("a.zip"), archive.build());
    // The target exists already, and with -o the program is expected not to ask whether to replace
    // it. Otherwise that question would use up the single answer given here.
    RunResult r = run_program(OVREL_BIN, {"-o", "a.zip"}, options_for(dir.path, "n\n"));
    size_t at = r.err.find("name:");
    ASSERT_NE(at, std::string::npos) << r.err;
    std::string asked = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(squeezed(render_plain("ovrel")).find(squeezed(asked)), std::string::npos) << asked;
    EXPECT_EQ(r.status, 50) << "the manual says any answer but y ends the run with 50";
}

TEST(OvrelManual, StatesTheLinuxBehaviour)
{
    REQUIRE_GROFF();
    // The phrases of several words are why this text is squeezed; the variables below are single
    // words, which no line break can divide.
    const std::string linux_part = squeezed(joined(section(render_plain("ovrel"), "ON LINUX")));
    for (const char* fact : {"local time", "TZ", "0666", "umask", "read-only", "255 bytes", "8.3", "user.LONGNAME",
                             "outside the current directory"})
        EXPECT_NE(linux_part.find(fact), std::string::npos) << fact;
    const std::string environment = joined(section(render_plain("ovrel"), "ENVIRONMENT"));
    for (const char* variable : {"TZ", "LC_ALL", "LC_TIME"})
        EXPECT_NE(environment.find(variable), std::string::npos) << variable;
}

TEST(OvrelManual, NamesTheMethodsThatAreDecompressedAndSkipped)
{
    REQUIRE_GROFF();
    const std::string methods = squeezed(joined(section(render_plain("ovrel"), "COMPRESSION METHODS")));
    for (const char* word : {"stored", "shrunk", "reduced", "imploded", "Tokenized", "deflated", "encrypted"})
        EXPECT_NE(methods.find(word), std::string::npos) << word;

    // And the program does skip a deflated member, as the manual says.
    TempDir dir;
    ZipArchive archive;
    ZipEntry entry = stored_entry("deflated.txt", "x");
    // The bytes stay those of a stored member and are no deflated data. That does no harm, because
    // the method in the header alone makes the program skip the member.
    entry.method = 8;
    archive.entries.push_back(entry);
    write_file(dir.file("a.zip"), archive.build());
    RunResult r = run_program(OVREL_BIN, {"-t", "a.zip"}, options_for(dir.path));
    EXPECT_NE(r.err.find("skipping:"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
}

TEST(OvrelManual, DescribesThePatternLanguage)
{
    REQUIRE_GROFF();
    const std::set<std::string> described = tags(section(render_plain("ovrel"), "FILESPECS"));
    // The last form is a backslash followed by c, doubled here for the C++ literal. The forms are
    // compared as plain words and are not used as patterns.
    for (const char* form : {"*", "?", "[chars]", "[!chars]", "\\c"})
        EXPECT_TRUE(described.count(form)) << form;
    EXPECT_NE(render_plain("ovrel").find("Character class error"), std::string::npos);
}

TEST(QuovaneManual, DescribesEveryOption)
{
    REQUIRE_GROFF();
    const std::set<std::string> described = option_tags(render_plain("quovane"));
    for (const char* option : {"-1", "-l", "-v"}) EXPECT_TRUE(described.count(option)) << option;
}

TEST(QuovaneManual, DescribesEveryOptionOfTheUsageScreen)
{
    REQUIRE_GROFF();
    RunResult usage = run_program(QUOVANE_BIN, {});
    ASSERT_EQ(usage.status, 0);
    const std::set<std::string> shown = usage_options(usage.out);
    // At least -1, -l and -v must be found, so that the loop below cannot pass on an empty set.
    ASSERT_GE(shown.size(), 3u) << usage.out;
    const std::set<std::string> described = option_tags(render_plain("quovane"));
    for (const std::string& option : shown)
        EXPECT_TRUE(described.count(option)) << option << " is on the usage screen but not in the manual";
}

TEST(QuovaneManual, ListsExactlyTheExitStatuses)
{
    REQUIRE_GROFF();
    // The same statuses as ovrel has, but written out again, so a change for one program does not
    // silently alter what is expected of the other.
    const std::set<std::string> expected = {"0", "1", "2", "3", "4", "9", "10", "11", "50", "51"};
    EXPECT_EQ(tags(section(render_plain("quovane"), "EXIT STATUS")), expected);
}

TEST(QuovaneManual, QuotesTheNotFoundLineAsPrinted)
{
    REQUIRE_GROFF();
    TempDir dir;
    ZipArchive archive;
    archive.entries.push_back(stored_entry("present.txt", "x"));
    write_file(dir.file("file.zip"), archive.build());
    // The archive holds another member, so the pattern "filespec" matches nothing and the line to
    // be quoted appears on stdout.
    RunResult r = run_program(QUOVANE_BIN, {"-1", "file.zip", "filespec"}, options_for(dir.path));
    ASSERT_NE(r.out.find("not found"), std::string::npos) << r.out;
    // The line is cut out from the program's name on and first compared exactly, with its two
    // blanks. Then "file.zip", eight characters, is shortened to "file" and the blanks are
    // squeezed before the search in the manual.
    std::string line = r.out.substr(r.out.find("quovane:"));
    line = line.substr(0, line.find('\n'));
    EXPECT_EQ(line, "quovane:  filespec not found in file.zip");
    // The manual writes the archive as "file": the line as it stands there.
    line.replace(line.find("file.zip"), 8, "file");
    EXPECT_NE(squeezed(render_plain("quovane")).find(squeezed(line)), std::string::npos) << line;
}

// ---- ovrel(3) -----------------------------------------------------------

const std::string kLibraryPage = kManDir + "/ovrel.3";
// The tests read the declarations from the header itself, so a new function or status there is
// missed on the page without any list to update here.
const std::string kHeader = std::string(SOURCE_DIR) + "/libovrel/include/ovrel.h";

// Gives the first group of each match, in the order of the text and with duplicates kept. A
// pattern without a group would yield empty strings.
std::vector<std::string> matches(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.push_back((*it)[1]);
    return found;
}

TEST(LibraryManual, RendersWithoutWarningsAtAnyWidth)
{
    REQUIRE_GROFF();
    for (const char* width : {"-rLL=78n", "-rLL=50n"}) {
        RunResult r = run_program(GROFF_PROGRAM, {"-man", "-Tutf8", "-ww", "-z", width, kLibraryPage});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "") << width;
    }
}

TEST(LibraryManual, HeaderNameAndSections)
{
    REQUIRE_GROFF();
    const std::string source = read_text(kLibraryPage);
    const std::string first_line = source.substr(0, source.find('\n'));
    EXPECT_EQ(first_line.rfind(".TH OVREL 3 ", 0), 0u) << first_line;
    // This version comes from the build and not from a program's banner, because the page
    // describes the library, which has a version of its own.
    EXPECT_NE(first_line.find(std::string("\"ovrel ") + PACKAGE_VERSION + "\""), std::string::npos) << first_line;
    EXPECT_NE(source.find(".SH NAME\novrel \\- "), std::string::npos) << "a NAME line the index can read";
    const std::string text = render_plain_file(kLibraryPage);
    for (const char* heading : {"NAME", "LIBRARY", "SYNOPSIS", "DESCRIPTION", "RETURN VALUE", "MEMORY",
                                "THREAD SAFETY", "EXAMPLES", "SEE ALSO"})
        EXPECT_FALSE(section(text, heading).empty()) << "no section " << heading;
    EXPECT_NE(joined(section(text, "SEE ALSO")).find("ovrel(1)"), std::string::npos);
}

// Every function the header declares stands in the synopsis as the header
// declares it, and has a subsection of its own.
TEST(LibraryManual, DeclaresEveryFunctionOfTheHeader)
{
    REQUIRE_GROFF();
    const std::string header = read_text(kHeader);
    // The group starts behind OVREL_API and ends with the first ");". It may run over line breaks,
    // so a declaration spread over several lines is taken whole.
    static const std::regex declaration(R"(OVREL_API ([^;]+\);))");
    std::vector<std::string> functions = matches(header, declaration);
    // A lower bound, so that new functions need no change here, while a pattern that no longer
    // fits the header does not leave the loop empty.
    ASSERT_GE(functions.size(), 7u);
    const std::string synopsis = squeezed(joined(section(render_plain_file(kLibraryPage), "SYNOPSIS")));
    const std::string source = read_text(kLibraryPage);
    for (std::string f : functions) {
        // The header breaks its lines where it likes, and the synopsis is filled by the formatter.
        // Squeezed, the two can be compared as one line.
        f = squeezed(f);
        EXPECT_NE(synopsis.find(f), std::string::npos) << f << " is not in the synopsis:\n" << synopsis;
        // The name is the first ovrel_ word with a parenthesis directly behind it, which passes
        // over a return type such as ovrel_status. If there is none, at(0) throws and the test
        // fails.
        const std::string name = matches(f, std::regex(R"((ovrel_\w+)\()")).at(0);
        EXPECT_NE(source.find(".SS " + name + "\n"), std::string::npos) << name << " has no subsection";
    }
}

// Every status of the header is a tag of RETURN VALUE with its number.
TEST(LibraryManual, ListsEveryStatusWithItsValue)
{
    REQUIRE_GROFF();
    const std::string header = read_text(kHeader);
    static const std::regex status(R"((OVREL_[A-Z_]+ = -?[0-9]+))");
    std::vector<std::string> statuses = matches(header, status);
    // An exact number, unlike the bound for the functions: a status added to the header must be
    // added here and on the page.
    ASSERT_EQ(statuses.size(), 7u);
    std::set<std::string> listed;
    for (const std::string& line : section(render_plain_file(kLibraryPage), "RETURN VALUE")) {
        std::smatch m;
        static const std::regex tag(R"(^ {7}(OVREL_[A-Z_]+) \((-?[0-9]+)\)( {2,}.*)?$)");
        // A tag of the form "NAME (number)" is rewritten as "NAME = number", the way the header
        // has it, so that name and value are compared together. tags() cannot read these tags
        // because of the blank inside them.
        if (std::regex_match(line, m, tag)) listed.insert(std::string(m[1]) + " = " + std::string(m[2]));
    }
    EXPECT_EQ(listed, std::set<std::string>(statuses.begin(), statuses.end()));
}

// The example, as the page shows it, built against the library of this build
// and run on an imploded member.
TEST(LibraryManual, ExampleBuildsAndDecodesAMember)
{
    if (std::string(LIBRARY_DIR).empty()) GTEST_SKIP() << "the library is not part of this build";
    if (BUILT_FOR_ANOTHER_MACHINE)
        GTEST_SKIP() << "the library is built for another machine, which the host's C compiler does not link for";
    if (!executable(CC_PROGRAM)) GTEST_SKIP() << "no C compiler";
    const std::string source = read_text(kLibraryPage);
    // The first example block of the page must be the complete program. The 4 added below is the
    // length of ".EX\n".
    size_t start = source.find(".EX\n");
    ASSERT_NE(start, std::string::npos);
    start += 4;
    // The source still has the formatter's escapes. The loop below turns \e into a backslash and
    // \- into a dash, so "\en" becomes the "\n" of a C string. The search goes on behind each
    // replacement and does not read its result again.
    std::string program = source.substr(start, source.find(".EE\n", start) - start);
    for (auto [escaped, plain] : {std::pair<std::string, std::string>{"\\e", "\\"}, {"\\-", "-"}})
        for (size_t at = 0; (at = program.find(escaped, at)) != std::string::npos; at += plain.size())
            program.replace(at, escaped.size(), plain);
    TempDir dir;
    write_file(dir.file("unpack.c"), to_bytes(program));
    // Any compiler warning fails the test, since readers will copy this code. The rpath lets the
    // program find the shared library in the build folder without an installation.
    RunResult cc = run_program(CC_PROGRAM, {"-std=c99", "-Wall", "-Wextra", "-Werror", "-I", std::string(SOURCE_DIR) + "/libovrel/include",
                                            dir.file("unpack.c"), "-L", LIBRARY_DIR, "-lovrel",
                                            std::string("-Wl,-rpath,") + LIBRARY_DIR, "-o", dir.file("unpack")},
                               options_for(dir.path));
    ASSERT_EQ(cc.status, 0) << cc.out << cc.err;

    // The same options serve the encoder and implode_flags(), so the flags given to the example
    // describe the data it receives.
    ImplodeOptions o;
    o.large_dictionary = true;
    o.literal_tree = true;
    const Bytes plain = sample_text(200000, 3);
    char expected_crc[32];
    // "CRC-32 ", eight digits, the newline and the closing zero take 17 bytes of the 32. The line
    // is expected on stderr, because stdout carries the decoded member.
    snprintf(expected_crc, sizeof expected_crc, "CRC-32 %08x\n", reference_crc32(plain));
    RunOptions run = options_for(dir.path, to_string(implode(plain, o)));
    // The example takes the method, the flags and the uncompressed size as arguments and reads the
    // compressed bytes from stdin. Method 6 is imploding.
    RunResult r = run_program(dir.file("unpack"), {"6", std::to_string(implode_flags(o)), std::to_string(plain.size())}, run);
    EXPECT_EQ(r.status, 0) << r.err;
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 200000 bytes each.
    EXPECT_TRUE(r.out == to_string(plain)) << "the output differs from the member";
    EXPECT_EQ(r.err, expected_crc);
    // The same bytes, but with a claimed size of 300000, which is 100000 more than they decode to.
    // The example must report this and fail, not pass off the short output as complete. The flags
    // 6 are written out: 2 for the large dictionary and 4 for the literal tree.
    RunResult cut = run_program(dir.file("unpack"), {"6", "6", "300000"}, run);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err.rfind("unpack: ", 0), 0u) << cut.err;
}

}  // namespace
