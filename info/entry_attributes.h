// Attribute texts that the long line and the verbose report share.
#pragma once
#include <cstdint>

constexpr uint8_t HOST_INDEX_UNKNOWN = 10;  // every made_by_system from 10 up
constexpr uint16_t METHOD_INDEX_UNKNOWN = 9;  // every method from 9 up

inline unsigned clamp_host_index(unsigned system) { return system > HOST_INDEX_UNKNOWN ? HOST_INDEX_UNKNOWN : system; }
inline unsigned clamp_method_index(unsigned method)
{
    return method > METHOD_INDEX_UNKNOWN ? METHOD_INDEX_UNKNOWN : method;
}

// Writes the type letter and the nine permission letters of the Unix-style
// mode in the upper attribute half h to out[0..9] (no terminator).
void write_unix_mode(uint16_t h, char* out);

// Writes one VMS protection group of h (owner, group or world: shift 6, 3
// or 0) as the letters of R, W, E, D present, with a terminator; returns
// its length (at most 4).
int write_vms_group(uint16_t h, int shift, char* out);

constexpr int VMS_OWNER_SHIFT = 6;
constexpr int VMS_GROUP_SHIFT = 3;
constexpr int VMS_WORLD_SHIFT = 0;
