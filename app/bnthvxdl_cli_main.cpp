#include <cstdio>
#include <string>

#include "app/cli_session.h"
#if BX_WITH_QT_STRINGS
#include "platform/qt/translations.h"
#endif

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
#if BX_WITH_QT_STRINGS
  // The same texts as the window, in the language of the system locale.
  bx::installTranslations();
#endif
  return bx::runCli(*options);
}
