// The extract and test pass over the central directory.
#pragma once

// Gathers the selected members in batches of BATCH_SIZE, then extracts or
// tests each of them through its local header; ends with the end-record
// check and, when testing, the summary. Returns the pass's status.
int extract_members();
