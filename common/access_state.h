// Puts the shared archive-access state back as it is at program start, so
// that a whole run can be repeated in one process (the fuzz targets do).
#pragma once

void reset_archive_access_state();  // closes the archive and frees the read block
