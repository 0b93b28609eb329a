#pragma once
// Fontconfig reads its configuration and font caches once per process, on
// the first use of a font: 2 to 4 ms, which the window's first frame waited
// for. Begun on a thread of its own as the program starts, the reading is
// done while the command line is read and the application object is made.
// The window is made meanwhile, measuring no text, and waits for it before
// it is loaded: two threads that find fontconfig unread would each read it
// all.
#include <thread>

namespace bx {

class FontConfigWarmUp {
 public:
  FontConfigWarmUp();
  // Waits, if wait() was not called.
  ~FontConfigWarmUp();
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

  void wait();

 private:
  std::thread reading_;
};

}  // namespace bx
