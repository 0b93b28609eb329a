#include <cstdio>
#include <string>

#include "app/cli_session.h"

int main(int argc, char** argv) {
  std::string error;
  bool help = false;
  const auto options = bx::parseCliArguments(argc, argv, error, help);
  if (help) {
    std::fputs(bx::cliUsage().c_str(), stdout);
    return bx::kCliOk;
  }
  if (!options) {
    std::fprintf(stderr, "bnthvxdl-cli: %s\n%s", error.c_str(), bx::cliUsage().c_str());
    return bx::kCliUsage;
  }
  return bx::runCli(*options);
}
