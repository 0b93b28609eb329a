/*
 * Both overrides only append, so the lists keep call order and duplicates.
 */
#include "fake/recording_window.h"

namespace bx {

void RecordingWindow::messageBox(const std::string& text) { messages.push_back(text); }
void RecordingWindow::progressChanged(double percent) { progressValues.push_back(percent); }

}  // namespace bx
