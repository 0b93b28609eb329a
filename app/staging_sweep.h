#pragma once
// Staging files a run of ours left behind: a program ended (killed, power
// lost) while a WAV or CSV was written leaves the hidden temporary file
// AtomicFile made beside it (".NAME.wav.XXXXXX", ".NAME.csv.XXXXXX"). Each
// start removes those of the voice and log folders, and the export's beside
// the logbook (".logbook.uddf.XXXXXX"), and only those: the name must be a
// staging name of a file our downloads or the export write, the file must
// be unlocked (no live writer) and not written in the last minute. The clip
// being received (tempVoiceData.bin) is no staging file and stays.
#include <string>

namespace bx {

struct DataPaths;

// Returns how many files were removed; failures are logged.
int SweepStaleStagingFiles(const DataPaths& paths);

// The files of one folder whose staging names stand for targets that
// isOurs accepts (for the tests of the rule).
int SweepStaleStagingFilesIn(const std::string& folder, bool (*isOurs)(const std::string& target),
                             int minimumAgeSeconds);

}  // namespace bx
