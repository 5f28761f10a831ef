// The part of the report about the archive as a whole.
#pragma once

// Decodes the end record (the input stands on its signature) and prints the
// archive line or the verbose end-record paragraph with the archive comment.
// 0; 1 when the comment was cut short by the end of the file; 51 when the
// record cannot be read.
int report_end_record();
