// Writes the demo archive that the README's first command lists and tests.
// Every member is built byte by byte, so the archive is the same on every run.
// With --names it writes instead a small archive of names that need mapping
// (a blank, a VMS version number), for the README's examples of -s and -V.
//
// The first four members are stored; the members after them hold one short
// text each, compressed by the tests' encoders in every method and variant
// that ovrel decompresses: shrunk, reduced with the factors 1 to 4, and
// imploded with either dictionary and with two or three trees.
#include <cstdio>
#include <string>

#include "support/implode_encoder.h"
#include "support/reduce_encoder.h"
#include "support/shrink_encoder.h"
#include "support/zip_builder.h"

static ZipEntry dated(ZipEntry e, int year, int month, int day, int hour, int minute)
{
    e.mod_date = dos_date(year, month, day);
    e.mod_time = dos_time(hour, minute, 0);
    return e;
}

// Some lines of prose, the same in every compressed member after a first line
// that names the member's method, so that the listing compares the methods on
// like text.
static const char* const prose =
    "An archive is a letter to the future. Whoever packed these files chose\n"
    "what to keep, named each file, stamped it with a date and a time, and\n"
    "squeezed it with whatever method the tools of the day offered. The\n"
    "methods came and went: a file was shrunk one year, reduced the next,\n"
    "imploded the year after, and each archive keeps the method it was made\n"
    "with for as long as the archive itself is kept.\n"
    "\n"
    "Reading such an archive today means undoing each of those methods\n"
    "exactly, byte for byte, and checking the result against the check value\n"
    "stored beside it. A file that comes back with the right check value is\n"
    "the file that was packed; a file that does not is reported, and the\n"
    "next file is read all the same, because one damaged member should not\n"
    "cost the reader all the others.\n"
    "\n"
    "Shrinking builds a table of strings as it goes and sends the number of\n"
    "each string instead of its letters; the numbers grow from nine to\n"
    "thirteen bits wide, and the table is thinned when it is full. Reducing\n"
    "sends short copies of text seen a little earlier, then codes every byte\n"
    "by the byte before it, with a small set of likely followers for each.\n"
    "Imploding sends copies from a window of four or eight thousand bytes\n"
    "and codes literals, lengths and distances with trees whose shapes are\n"
    "stored at the start of the member.\n"
    "\n"
    "None of this matters to the person who only wants the letter back. The\n"
    "programs that read the archive should simply say what is in it, give\n"
    "each file back under its own name and date, and say plainly when\n"
    "something is wrong: which file, and what was found instead of what was\n"
    "expected. Then the archive can be copied to the next medium, and the\n"
    "one after that, and still be read when the tools that made it are long\n"
    "gone.\n"
    "\n"
    "So the reader of an old archive asks little of its programs, but asks it\n"
    "without exception: list what is there, test what is there, and give back\n"
    "what is there. A listing shows each member's length, its method, its\n"
    "size in the archive, how much the method saved, the date and time, the\n"
    "check value and the name. A test undoes every method and compares every\n"
    "check value while writing nothing at all. An extraction does the same\n"
    "and writes the files, with their dates, into the current folder.\n";

static Bytes demo_text(const std::string& first_line)
{
    return to_bytes(first_line + "\n\n" + prose);
}

static ZipEntry compressed_entry(const std::string& name, uint16_t method, uint16_t flags, const Bytes& plain,
                                 const Bytes& data)
{
    ZipEntry e;
    e.name = name;
    e.method = method;
    e.flags = flags;
    e.plain = plain;
    e.data = data;
    e.needed_version = 10;  // every one of these methods is readable by version 1.0
    e.internal_attributes = 1;  // text
    e.external_attributes = 0100644u << 16;  // a regular file, rw-r--r--, in the Unix half
    return e;
}

static ZipArchive names_archive()
{
    ZipArchive a;
    a.entries.push_back(dated(stored_entry("read me.txt", "A name with a blank in it.\n"), 1996, 5, 4, 11, 0));
    a.entries.push_back(dated(stored_entry("run.log;3", "The third version of a log, as a VMS disk kept it.\n"),
                              1996, 5, 4, 11, 5));
    return a;
}

static ZipArchive demo_archive()
{
    ZipArchive a;
    a.entries.push_back(dated(stored_entry("readme.txt", "A member kept as it is.\n"), 1993, 3, 25, 12, 0));
    a.entries.push_back(dated(stored_entry("docs/notes.txt",
                                           "Members may sit in folders; ovrel creates them when it extracts.\n"
                                           "With -j it puts every member in the current folder instead.\n"),
                              1994, 7, 14, 9, 30));
    ZipEntry dos = dated(stored_entry("UPPER.TXT", "Stored on a system without lower case: shown as upper.txt.\n"),
                         1991, 11, 2, 18, 45);
    dos.made_by_system = 0;  // MS-DOS: the name is folded to lower case unless -U is given
    a.entries.push_back(dos);
    a.entries.push_back(dated(stored_entry("empty.txt", ""), 1995, 1, 1, 0, 0));

    Bytes shrunk = demo_text("This member is shrunk (method 1).");
    a.entries.push_back(dated(compressed_entry("shrunk.txt", 1, 0, shrunk, shrink_bytes(shrunk)), 1990, 6, 1, 10, 0));

    for (int factor = 1; factor <= 4; factor++) {
        Bytes plain = demo_text("This member is reduced with factor " + std::to_string(factor) + " (method " +
                                std::to_string(factor + 1) + ").");
        a.entries.push_back(dated(compressed_entry("reduced" + std::to_string(factor) + ".txt", uint16_t(factor + 1),
                                                   0, plain, reduce_encode(plain, factor)),
                                  1990, 9, factor, 14, 10 * factor));
    }

    // Flag bit 1: the 8 KB dictionary; flag bit 2: three trees (a literal tree).
    struct Variant {
        const char* name;
        const char* words;
        bool large_dictionary, literal_tree;
    };
    const Variant variants[] = {
        {"imploded-4k2.txt", "a 4 KB dictionary and two trees", false, false},
        {"imploded-8k2.txt", "an 8 KB dictionary and two trees", true, false},
        {"imploded-4k3.txt", "a 4 KB dictionary and three trees", false, true},
        {"imploded-8k3.txt", "an 8 KB dictionary and three trees", true, true},
    };
    int day = 1;
    for (const Variant& v : variants) {
        ImplodeOptions options;
        options.large_dictionary = v.large_dictionary;
        options.literal_tree = v.literal_tree;
        Bytes plain = demo_text(std::string("This member is imploded with ") + v.words + " (method 6).");
        a.entries.push_back(dated(compressed_entry(v.name, 6, implode_flags(options), plain, implode(plain, options)),
                                  1991, 2, day++, 8, 0));
    }

    a.comment = to_bytes("Demo archive of ovrel.\r\nList it with -v, test it with -t, show this with -z.");
    return a;
}

int main(int argc, char** argv)
{
    bool names = argc == 3 && std::string(argv[1]) == "--names";
    if (argc != 2 && !names) {
        fprintf(stderr, "usage: make_demo [--names] OUTPUT.zip\n");
        return 2;
    }
    write_file(argv[argc - 1], (names ? names_archive() : demo_archive()).build());
    return 0;
}
