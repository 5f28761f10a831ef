// The extract and test pass over the central directory.
#pragma once

int extract_members();
