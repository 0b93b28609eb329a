#include <cstdio>
#include <string>

#include "cli/cli_session.h"
#if BX_WITH_QT_STRINGS
#include "translations/translations.h"
#endif

namespace {

// What went to standard output must have arrived: a full disk or a closed
// pipe behind it is a failure of the run.
int written(int status) {
  if (!bx::outputWritten("bnthvxdl-cli")) return bx::kCliFailed;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
#if BX_WITH_QT_STRINGS
  // The same texts as the window, in the language of the system locale;
  // usage errors too.
  bx::installTranslations();
#endif
  bx::CliOptions options;
  std::string error;
  switch (bx::parseCliArguments(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    case bx::ParseOutcome::Help:
      std::fputs(bx::cliUsage().c_str(), stdout);
      return written(bx::kCliOk);
    case bx::ParseOutcome::Version:
      std::puts(bx::versionLine("bnthvxdl-cli").c_str());
      return written(bx::kCliOk);
    case bx::ParseOutcome::UsageError:
      return bx::reportUsageError("bnthvxdl-cli", error);
    case bx::ParseOutcome::Run:
      break;
  }
  return written(bx::runCli(options));
}
