// Writes the demo archive that the README's first command lists and tests.
// Every member is built byte by byte, so the archive is the same on every run.
#include <cstdio>

#include "support/zip_builder.h"

static ZipEntry dated(ZipEntry e, int year, int month, int day, int hour, int minute)
{
    e.mod_date = dos_date(year, month, day);
    e.mod_time = dos_time(hour, minute, 0);
    return e;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_demo OUTPUT.zip\n");
        return 2;
    }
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
    a.comment = to_bytes("Demo archive of ovrel.\r\nList it with -v, test it with -t, show this with -z.");
    write_file(argv[1], a.build());
    return 0;
}
