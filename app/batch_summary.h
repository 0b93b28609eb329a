#pragma once
// The words of a batch: the count beside the progress bar, the one summary
// the window shows at its end, and the CLI's summary line.
#include <string>

#include "app/batch_download.h"

namespace bx {

// "Clip 3 of 7", "Dive 12 of 30".
std::string batchProgressText(TableId table, int position, int total);
// How many were saved, and for each failure the row and the reason; what
// was left when the batch was stopped or the link went. Localised.
std::string batchSummaryText(const BatchReport& report);
// "voice 5 saved, 1 failed; log 12 saved, 0 failed": items left undone
// count as failed. Not localised: scripts read it.
std::string batchSummaryLine(const BatchReport& report);

}  // namespace bx
