// Writes the demo archive that the README's first command lists and tests.
#include <cstdio>

#include "support/zip_builder.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_demo OUTPUT.zip\n");
        return 2;
    }
    ZipArchive a;
    a.entries.push_back(stored_entry("readme.txt", "A member kept as it is.\n"));
    write_file(argv[1], a.build());
    return 0;
}
