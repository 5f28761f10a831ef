#include "extractor/run_state.h"

#include <cstdlib>

#include "common/access_profile.h"
#include "common/archive_input.h"
#include "common/counted_string.h"
#include "common/crc32.h"
#include "common/end_record.h"
#include "common/zip_records.h"
#include "extractor/decompress/bit_input.h"
#include "extractor/names/long_name.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"

void reset_ovrel_run_state()
{
    close_archive();
    free(input.block);
    input = InputBuffer{};
    free(output_buffer);
    output_buffer = nullptr;
    free(extra_data);
    extra_data = nullptr;

    options = Options{};
    select_all = true;
    filespecs = nullptr;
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
    output_count = 0;
    flushed_total = 0;
    output_handle = -1;
    write_error_state = 0;
    running_crc = 0xFFFFFFFFu;
    long_name_needed = false;
    long_name[0] = 0;
    bits = BitInput{};
}
