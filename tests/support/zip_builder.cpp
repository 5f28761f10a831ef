/*
 * Turns a description of a ZIP archive into its bytes, and supplies the checksum, date, file and
 * patch helpers that go with it. One pass over the entries writes the local records and notes
 * where each begins; a second writes the central headers from those notes, and the end record then
 * takes its size and offset from the bytes really written. A field with an override is written as
 * given, so headers can be made to disagree with the data. The sparse writer uses the same builder
 * and spreads its result over a file with holes.
 */
#include "support/zip_builder.h"

#include <cstdio>
#include <fstream>
#include <iterator>

Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string to_string(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

uint32_t reference_crc32(const Bytes& data)
{
    // Starting from all ones and inverting at the end makes leading zero bytes count; empty data
    // gives 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : data) {
        crc ^= b;
        // Bits are taken lowest first, so the register shifts right and the polynomial is in its
        // reflected form.
        for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Year since 1980 from bit 9, month from bit 5, day below: 1993-03-25 gives 13 * 512 + 3 * 32 + 25
// = 0x1a79. Nothing is range-checked, so the values must fit their bits.
uint16_t dos_date(int year, int month, int day) { return uint16_t(((year - 1980) << 9) | (month << 5) | day); }
// Two-second steps: 45 seconds is stored as 22 and reads back as 44.
uint16_t dos_time(int hour, int minute, int second) { return uint16_t((hour << 11) | (minute << 5) | (second / 2)); }

ZipEntry stored_entry(const std::string& name, const std::string& contents)
{
    ZipEntry e;
    e.name = name;
    e.plain = to_bytes(contents);
    e.data = e.plain;
    return e;
}

namespace {

// Low byte first whatever the host's byte order; bits above the sixteenth are dropped.
void put16(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(Bytes& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

Bytes build_archive(const ZipArchive& a, ZipLayout* layout)
{
    ZipLayout scratch;
    ZipLayout& lay = layout ? *layout : scratch;
    // Clears what an earlier build left, since the offsets below are appended.
    lay = ZipLayout{};

    Bytes out = a.prefix;
    // Subtracted from file positions to get stored offsets: behind a 10-byte prefix the first
    // member is stored as 0, or as 10 when the prefix counts.
    const size_t base = a.prefix_shifts_offsets ? 0 : a.prefix.size();
    std::vector<uint32_t> offsets;

    for (const ZipEntry& e : a.entries) {
        const uint32_t crc = e.crc32.value_or(reference_crc32(e.plain));
        const uint32_t csize = e.compressed_size.value_or(uint32_t(e.data.size()));
        const uint32_t usize = e.uncompressed_size.value_or(uint32_t(e.plain.size()));
        // Noted before the omit check, so that offsets[i] belongs to entries[i] even when no local
        // record is written.
        offsets.push_back(uint32_t(out.size() - base));
        lay.local_offsets.push_back(out.size());
        if (e.omit_local) continue;
        const std::string lname = e.local_name.value_or(e.name);
        append(out, e.local_signature);
        out.push_back(e.local_needed_version.value_or(e.needed_version));
        out.push_back(e.local_needed_system.value_or(e.needed_system));
        put16(out, e.local_flags.value_or(e.flags));
        put16(out, e.local_method.value_or(e.method));
        put16(out, e.local_mod_time.value_or(e.mod_time));
        put16(out, e.local_mod_date.value_or(e.mod_date));
        // Two levels of fallback: crc32 changes both headers, local_crc32 this one alone. The
        // sizes work the same way.
        put32(out, e.local_crc32.value_or(crc));
        put32(out, e.local_compressed_size.value_or(csize));
        put32(out, e.local_uncompressed_size.value_or(usize));
        // An overridden length changes only the number; the whole name still follows.
        put16(out, e.local_name_length.value_or(uint16_t(lname.size())));
        put16(out, e.local_extra_length.value_or(uint16_t(e.local_extra.size())));
        out.insert(out.end(), lname.begin(), lname.end());
        append(out, e.local_extra);
        append(out, e.data);
        append(out, e.after_data);
    }

    append(out, a.before_central);
    lay.central_start = out.size();
    const size_t central_start = out.size();
    if (!a.omit_central) {
        for (size_t i = 0; i < a.entries.size(); i++) {
            const ZipEntry& e = a.entries[i];
            lay.central_offsets.push_back(out.size());
            append(out, e.central_signature);
            out.push_back(e.made_by_version);
            out.push_back(e.made_by_system);
            out.push_back(e.needed_version);
            out.push_back(e.needed_system);
            put16(out, e.flags);
            put16(out, e.method);
            put16(out, e.mod_time);
            put16(out, e.mod_date);
            put32(out, e.crc32.value_or(reference_crc32(e.plain)));
            put32(out, e.compressed_size.value_or(uint32_t(e.data.size())));
            put32(out, e.uncompressed_size.value_or(uint32_t(e.plain.size())));
            put16(out, e.name_length.value_or(uint16_t(e.name.size())));
            put16(out, e.extra_length.value_or(uint16_t(e.central_extra.size())));
            put16(out, e.comment_length.value_or(uint16_t(e.comment.size())));
            put16(out, e.start_disk);
            put16(out, e.internal_attributes);
            put32(out, e.external_attributes);
            put32(out, e.local_header_offset.value_or(offsets[i]));
            out.insert(out.end(), e.name.begin(), e.name.end());
            append(out, e.central_extra);
            append(out, e.comment);
        }
    }
    const size_t central_size = out.size() - central_start;

    lay.end_offset = out.size();
    if (!a.omit_end) {
        append(out, a.end_signature);
        put16(out, a.disk_number.value_or(0));
        put16(out, a.central_dir_disk.value_or(0));
        // Counted from the entries, not from the headers written, so omit_central leaves these
        // counts as they are while the directory size becomes 0.
        put16(out, a.disk_entries.value_or(uint16_t(a.entries.size())));
        put16(out, a.total_entries.value_or(uint16_t(a.entries.size())));
        put32(out, a.central_dir_size.value_or(uint32_t(central_size)));
        put32(out, a.central_dir_offset.value_or(uint32_t(central_start - base)));
        put16(out, a.comment_length.value_or(uint16_t(a.comment.size())));
        append(out, a.comment);
    }
    append(out, a.after_end);
    return out;
}

Bytes ZipArchive::build() const { return build_archive(*this, nullptr); }

void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path) { return to_string(read_file(path)); }

Bytes first_bytes(const Bytes& bytes, size_t count)
{
    // The clamp keeps the end iterator inside the vector when count is larger than its size.
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(count < bytes.size() ? count : bytes.size()));
}

void patch16(Bytes& bytes, size_t offset, uint16_t value)
{
    // at() throws std::out_of_range instead of writing outside the vector.
    bytes.at(offset) = uint8_t(value);
    bytes.at(offset + 1) = uint8_t(value >> 8);
}

void patch32(Bytes& bytes, size_t offset, uint32_t value)
{
    patch16(bytes, offset, uint16_t(value));
    patch16(bytes, offset + 2, uint16_t(value >> 16));
}

std::string filler_text(size_t count, unsigned seed)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789.,;";
    std::string out(count, ' ');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; i++) {
        x = x * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods; the - 1 keeps the string's closing NUL out of the choice.
        out[i] = letters[(x >> 16) % (sizeof letters - 1)];
    }
    return out;
}

uint64_t write_sparse_archive(const std::string& path, const ZipArchive& archive, uint64_t hole_before,
                              uint64_t hole_before_central)
{
    ZipArchive a = archive;
    ZipLayout lay;
    Bytes plain = build_archive(a, &lay);
    // The first build only tells where the directory starts; the second stores that offset plus
    // the hole. The field's width is fixed, so no record moves and lay stays valid. An offset set
    // by the caller is kept.
    if (!a.central_dir_offset) {
        const size_t base = a.prefix_shifts_offsets ? 0 : a.prefix.size();
        a.central_dir_offset = uint32_t(lay.central_start - base + hole_before_central);
        plain = build_archive(a, &lay);
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    auto put_at = [f](uint64_t at, const uint8_t* p, size_t n) {
        // Seeking past the end and writing there leaves a gap that reads as zeros.
        fseeko(f, off_t(at), SEEK_SET);
        fwrite(p, 1, n, f);
    };
    put_at(hole_before, plain.data(), lay.central_start);
    // With a directory at 100 and holes of 1000 and 500, the tail lands at 1600, while the stored
    // offset is 600 because the front hole is not counted.
    const uint64_t tail_at = hole_before + lay.central_start + hole_before_central;
    put_at(tail_at, plain.data() + lay.central_start, plain.size() - lay.central_start);
    fclose(f);
    return tail_at + (plain.size() - lay.central_start);
}
