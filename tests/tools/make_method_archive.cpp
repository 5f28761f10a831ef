// Writes an archive with members of every method and variant that the
// decoders take, each larger than one read of zipfile's, for the Python
// module's tests:
//   text.shrunk, text.reduced1..4, text.imploded-4k2/-8k2/-4k3/-8k3
//       about 300 KB of prose-like text each
//   zeros.shrunk, zeros.reduced1, zeros.imploded-8k3
//       1 MiB of one byte value: many times more output than input
//   text.stored
// Usage: make_method_archive FILE
#include <cstdio>
#include <string>

#include "support/implode_encoder.h"
#include "support/reduce_encoder.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"
#include "support/zip_builder.h"

static ZipEntry member(const std::string& name, const Bytes& plain, Bytes data, uint16_t method, uint16_t flags = 0)
{
    ZipEntry e;
    e.name = name;
    e.plain = plain;
    e.data = std::move(data);
    e.method = method;
    e.flags = flags;
    e.needed_version = method == 0 ? 10 : 20;
    return e;
}

static ZipEntry imploded(const std::string& name, const Bytes& plain, bool large_dictionary, bool literal_tree)
{
    ImplodeOptions o;
    o.large_dictionary = large_dictionary;
    o.literal_tree = literal_tree;
    return member(name, plain, implode(plain, o), 6, implode_flags(o));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_method_archive FILE\n");
        return 2;
    }
    Bytes text = sample_text(300000, 13);
    Bytes zeros(size_t(1) << 20, 'z');
    ZipArchive a;
    a.entries.push_back(member("text.shrunk", text, shrink_bytes(text), 1));
    for (int f = 1; f <= 4; f++)
        a.entries.push_back(member("text.reduced" + std::to_string(f), text, reduce_encode(text, f), uint16_t(1 + f)));
    a.entries.push_back(imploded("text.imploded-4k2", text, false, false));
    a.entries.push_back(imploded("text.imploded-8k2", text, true, false));
    a.entries.push_back(imploded("text.imploded-4k3", text, false, true));
    a.entries.push_back(imploded("text.imploded-8k3", text, true, true));
    a.entries.push_back(member("zeros.shrunk", zeros, shrink_bytes(zeros), 1));
    a.entries.push_back(member("zeros.reduced1", zeros, reduce_encode(zeros, 1), 2));
    a.entries.push_back(imploded("zeros.imploded-8k3", zeros, true, true));
    a.entries.push_back(member("text.stored", text, text, 0));
    write_file(argv[1], a.build());
    return 0;
}
