#pragma once
// Hints to the operating system about how a file will be used. Hints only:
// a host without them, or a refused hint, changes nothing but speed.

namespace bx {

// The whole file will be read once, front to back.
void adviseSequentialRead(int fd);

}  // namespace bx
