// Runs the built quovane over an archive written into a fresh folder, which
// is its working directory, so that the archive's name is printed as given.
#pragma once
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/zip_builder.h"

inline RunResult run_quovane_on(const Bytes& archive, const std::vector<std::string>& options,
                                const std::vector<std::string>& filespecs = {},
                                const std::string& archive_file = "t.zip")
{
    TempDir dir;
    write_file(dir.file(archive_file), archive);
    std::vector<std::string> args = options;
    args.push_back(archive_file);
    args.insert(args.end(), filespecs.begin(), filespecs.end());
    RunOptions run;
    run.cwd = dir.path;
    return run_program(QUOVANE_BIN, args, run);
}

inline RunResult run_quovane_on(const ZipArchive& archive, const std::vector<std::string>& options,
                                const std::vector<std::string>& filespecs = {},
                                const std::string& archive_file = "t.zip")
{
    return run_quovane_on(archive.build(), options, filespecs, archive_file);
}

// The verbose heading of the entry numbered j.
inline std::string entry_heading(int j)
{
    return "\f\nCentral directory entry #" + std::to_string(j) + ":\n---------------------------\n\n";
}
