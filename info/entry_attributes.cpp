#include "info/entry_attributes.h"

static char type_letter(uint16_t h)
{
    switch (h & 0xF000) {
    case 0x1000: return 'p';
    case 0x2000: return 'c';
    case 0x4000: return 'd';
    case 0x6000: return 'b';
    case 0x8000: return '-';
    case 0xA000: return 'l';
    case 0xC000: return 's';
    default: return '?';
    }
}

// The execute place also shows the set-id or sticky bit: lower case when the
// execute bit is set too, upper case (or "l" for a set-group bit alone,
// mandatory locking) when not.
static char execute_letter(uint16_t h, uint16_t execute_bit, uint16_t special_bit, char both, char special_only)
{
    const bool x = (h & execute_bit) != 0;
    const bool s = (h & special_bit) != 0;
    if (x && s) return both;
    if (x) return 'x';
    if (s) return special_only;
    return '-';
}

void write_unix_mode(uint16_t h, char* out)
{
    out[0] = type_letter(h);
    out[1] = h & 0x100 ? 'r' : '-';
    out[2] = h & 0x080 ? 'w' : '-';
    out[3] = execute_letter(h, 0x040, 0x800, 's', 'S');
    out[4] = h & 0x020 ? 'r' : '-';
    out[5] = h & 0x010 ? 'w' : '-';
    out[6] = execute_letter(h, 0x008, 0x400, 's', 'l');
    out[7] = h & 0x004 ? 'r' : '-';
    out[8] = h & 0x002 ? 'w' : '-';
    out[9] = execute_letter(h, 0x001, 0x200, 't', 'T');
}

// Format notes: each group is three bits read, write, execute; delete has no
// bit of its own and goes with write.
int write_vms_group(uint16_t h, int shift, char* out)
{
    const unsigned bits = (h >> shift) & 7;
    int n = 0;
    if (bits & 4) out[n++] = 'R';
    if (bits & 2) out[n++] = 'W';
    if (bits & 1) out[n++] = 'E';
    if (bits & 2) out[n++] = 'D';
    out[n] = 0;
    return n;
}
