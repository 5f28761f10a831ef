// Creating an extracted file under its name in the destination, never
// writing through whatever that name may already lead to.
#pragma once

// Opens path for reading and writing as an empty regular file, with read and
// write permission for all as the umask allows. A name that does not exist is
// created; a regular file of that name with a single link is truncated in
// place (it keeps its owner and permissions); a symbolic link (dangling or
// not) and a regular file with further hard links are removed and a new file
// is created under the name, so that neither the link's target nor the other
// names of the file change. Any other kind of file is opened as it is. The
// new file is made exclusively and without following a link, so that nothing
// put under the name in between is written through. Answers the handle, or
// -1 when no file could be opened.
int create_output_file(const char* path);
