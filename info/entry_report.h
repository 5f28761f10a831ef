// The verbose report of one central directory entry.
#pragma once

// Prints every field of the current entry (header and name read), skips its
// extra field and shows its comment: 0, or the status above 1 of the skip or
// of the comment's display.
int report_entry_verbose();
