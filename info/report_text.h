// Report text assembled by hand. The long form prints one line per entry,
// and with many thousand entries the parsing of printf formats would cost
// more than everything else together.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes into a buffer, never past its last byte, which is kept for the
// terminator; the text is terminated after every step.
struct TextCursor {
    char* next;
    char* limit;
};

inline TextCursor text_cursor(char* buffer, size_t size) { return {buffer, buffer + size - 1}; }

void put_text(TextCursor& c, const char* text);
void put_char(TextCursor& c, char ch);
// value in decimal, right-aligned in width columns filled with pad ("%7lu", "%02u", "%2u"; width 0 is "%u").
void put_decimal(TextCursor& c, uint32_t value, int width, char pad);
