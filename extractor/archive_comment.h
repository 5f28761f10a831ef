// Decodes the end record and shows the archive comment (ovrel's driver step).
#pragma once

int show_archive_comment();  // 0, 1 (comment truncated) or 51 (end record unreadable)
