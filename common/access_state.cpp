/*
 * Resets the archive layer's globals one by one, releasing the file handle and both heap buffers
 * before the variables that hold them are overwritten.
 */
#include "common/access_state.h"

#include <cstdlib>

#include "common/access_profile.h"
#include "common/archive_input.h"
#include "common/counted_string.h"
#include "common/end_record.h"
#include "common/standard_output.h"
#include "common/zip_records.h"

void reset_archive_access_state()
{
    // Has to run while input still holds the handle, which the assignment below replaces.
    close_archive();
    free(input.block);
    input = InputBuffer{};
    free(extra_data);
    extra_data = nullptr;

    access_profile = AccessProfile{};
    offset_bias = 0;
    archive_size = 0;
    archive_name[0] = 0;
    end_record_offset = 0;
    end_record = EndCentralDirRecord{};
    central_header = CentralFileHeader{};
    local_header = LocalFileHeader{};
    current_member = nullptr;
    compressed_left = 0;
    expected_size = 0;
    entry_name[0] = 0;
    reset_standard_output_state();
}
