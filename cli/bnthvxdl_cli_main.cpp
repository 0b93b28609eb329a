#include <cstdio>
#include <string>

#include "cli/cli_session.h"
#if BX_WITH_QT_STRINGS
#include "translations/translations.h"
#endif

int main(int argc, char** argv) {
  bx::CliOptions options;
  std::string error;
  switch (bx::parseCliArguments(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    case bx::ParseOutcome::Help:
      std::fputs(bx::cliUsage().c_str(), stdout);
      return bx::kCliOk;
    case bx::ParseOutcome::Version:
      std::puts(bx::versionLine("bnthvxdl-cli").c_str());
      return bx::kCliOk;
    case bx::ParseOutcome::UsageError:
      return bx::reportUsageError("bnthvxdl-cli", error);
    case bx::ParseOutcome::Run:
      break;
  }
#if BX_WITH_QT_STRINGS
  // The same texts as the window, in the language of the system locale.
  bx::installTranslations();
#endif
  return bx::runCli(options);
}
