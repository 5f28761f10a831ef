// What the fuzz targets share: a scratch folder that is the working
// directory of every run, and the file that holds the current input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Creates the scratch folder once and makes it the working directory, so
// that nothing a run might create lands beside the corpus.
const std::string& fuzz_scratch_dir();

// Writes the bytes to <scratch>/input.zip and returns that path.
const char* write_fuzz_input(const uint8_t* data, size_t size);
