#pragma once

namespace bx {

// Best effort: run the calling thread at a raised priority. Failure (no
// privilege, a host without the knob) is ignored; callers work without it.
void raiseThreadPriority();

}  // namespace bx
