// startup_bench_probe's minimal window as a program of its own, linked with
// Qt Widgets alone: what any Qt Widgets program pays to show a window,
// without the libraries ours is linked with (multimedia, charts, udev).
#include "bench/probe_shown.h"

int main(int argc, char** argv) { return probe::minimal(argc, argv); }
