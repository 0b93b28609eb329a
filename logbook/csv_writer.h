#pragma once
// The CSV file of one downloaded dive: summary lines of the dive header, then
// one profile row per record.
#include <string>

#include "logbook/block_decoders.h"

namespace bx {

// Writes the block as CSV at path through AtomicFile, so the file appears
// complete or not at all and an earlier file of that name is replaced by
// rename, never removed first.
//
// True when the file was written. A read past the end of the block ends the
// text at the last whole line and still counts as written, after the log line
// "exception:%s": that is what a profile size beyond the block's room does
// (rows 0..511 are written, 504..511 from the header bytes, and the read of
// record 512 fails). False, with one log line, when the path is empty, the
// header fields read first lie outside a short block, the file cannot be
// created, or a write or the final rename fails (full disk); an earlier file
// at path is then left as it was.
//
// A null block stands for a buffer that does not exist: every decoder logs
// its "data is nil!" line and gives 0, so the file holds zeros and the date
// placeholders.
// reason, when given, receives the operating system's reason of a failed
// file operation (e.g. "ENOSPC (No space left on device)"), or "" when the
// failure had none.
bool DiveLogCsvSave(const DiveLogBlock* block, const std::string& path, std::string* reason = nullptr);

}  // namespace bx
