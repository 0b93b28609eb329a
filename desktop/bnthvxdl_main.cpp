/*
 * Process entry point; the exit code is whatever runWindowApp returns.
 */
#include "desktop/window_app.h"

int main(int argc, char** argv) { return bx::runWindowApp(argc, argv); }
