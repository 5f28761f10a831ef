// The walk over the central directory and the names and long lines.
#pragma once

// Reports every selected entry in the form the mode asks for, checks the
// end signature behind the last entry and names unmatched filespecs.
// 0, 1 (warnings), or the first status above 1 met (3, 51).
int report_entries();

// The long line of the current entry (header and name read), then skips its
// extra field and comment: 0, or the failing skip's status.
int report_entry_long();
