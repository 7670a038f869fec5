// The end of a run that ended well: its new index and transcript put in
// place, as one pair.
#pragma once

#include <string>

#include "driver/output_file.h"

namespace idxsort {

// REQUIRES: both files closed without failure. Puts `output` in place, then
// `transcript` (null when the transcript is standard error); when the
// transcript cannot be put in place the output is put back as it was.
// Interruptions wait until both are settled. Files replaced by rename are
// renamed holding a lock on the empty file ".NAME.lock" beside the first of
// them (NAME its last component), so that two runs writing one pair at once
// leave the pair of one run; the lock file is removed again (another
// user's in a shared sticky folder may stay). A copied file takes no lock. Fatal, naming the file, when a file cannot
// be put in place or the lock cannot be taken within 10 seconds; the files are then as they were, except a copied file
// whose previous contents could not be copied back, which the message names with the temporary that keeps them.
void commit_outputs(OutputFile& output, const std::string& output_name, OutputFile* transcript,
                    const std::string& transcript_name);

// The lock file of a file to be replaced by rename: ".NAME.lock" in its
// folder.
std::string lock_file_of(const std::string& target);

}  // namespace idxsort
