// Deterministic inputs for round trips and benchmarks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "support/zip_builder.h"

Bytes sample_text(size_t size, uint32_t seed);    // words, spaces and line ends, like prose
Bytes sample_random(size_t size, uint32_t seed);  // every byte value, no structure
// Text with a large vocabulary, capitals, numbers and punctuation: it
// compresses to about half, as ordinary text does.
Bytes sample_prose(size_t size, uint32_t seed);
