/*
 * Runs command lines through parseSharedArguments and parseCliArguments and checks the outcome
 * together with the exact error text. The first test feeds one table to both parsers, so a shared
 * option cannot be accepted by one and refused by the other, and then looks at the values a
 * successful parse stores. The second test covers the CLI's own options: their ranges, their bad
 * values and the combinations that are refused. Results come back through an options struct and an
 * error string that the caller passes in, and the loops make new ones for each row so that nothing
 * carries over.
 */
#include <gtest/gtest.h>

#include "cli/cli_session.h"
#include "app/shared_options.h"

namespace bx {
namespace {

using Args = std::vector<std::string>;

// Both front ends read the shared options through this one parser, so one
// table holds the rule for them; the CLI's own options ride on the hook.
TEST(SharedOptions, the_same_rules_and_errors_for_every_front_end) {
  struct Case {
    Args args;
    ParseOutcome outcome;
    // Compared as a whole, so one changed word in a message fails its row. Run, Version and Help
    // all expect the empty string.
    const char* error;
  };
  // Some rows fix which rule wins. {"--version", "--bogus"} gives Version with no error, although
  // --bogus alone is a usage error. "--po" can only mean --port, while "--p" also begins
  // --product-id and is therefore ambiguous.
  const Case cases[] = {
      {{}, ParseOutcome::Run, ""},
      {{"--simulate", "--verbose"}, ParseOutcome::Run, ""},
      {{"--vendor-id", "0x1234", "--product-id", "beef"}, ParseOutcome::Run, ""},
      {{"--vendor-id", "1"}, ParseOutcome::Run, ""},
      {{"--version", "--bogus"}, ParseOutcome::Version, ""},
      {{"--help"}, ParseOutcome::Help, ""},
      {{"-h"}, ParseOutcome::Help, ""},
      {{"--port"}, ParseOutcome::UsageError, "--port needs a value"},
      {{"--simulate", "--port", "/dev/ttyACM0"}, ParseOutcome::UsageError, "--simulate and --port exclude each other"},
      {{"--bogus"}, ParseOutcome::UsageError, "unknown option --bogus"},
      {{"--bogus=1"}, ParseOutcome::UsageError, "unknown option --bogus"},
      {{"-x"}, ParseOutcome::UsageError, "unknown option -x"},
      // GNU conventions: joined values, abbreviations, "--" and operands.
      {{"--port=/dev/ttyACM0"}, ParseOutcome::Run, ""},
      {{"--po", "/dev/ttyACM0"}, ParseOutcome::Run, ""},
      {{"--p", "/dev/ttyACM0"}, ParseOutcome::UsageError, "ambiguous option --p"},
      {{"--simulate=yes"}, ParseOutcome::UsageError, "--simulate takes no value"},
      {{"--simulate", "--"}, ParseOutcome::Run, ""},
      {{"--simulate", "--", "--verbose"}, ParseOutcome::UsageError, "unexpected argument \"--verbose\""},
      {{"/dev/ttyACM0"}, ParseOutcome::UsageError, "unexpected argument \"/dev/ttyACM0\""},
      {{"--port="}, ParseOutcome::UsageError, "--port needs a value"},
      // Options that do not apply to the mode are refused.
      {{"--trip"}, ParseOutcome::UsageError, "--trip applies only with --simulate"},
      {{"--simulate", "--vendor-id", "1"},
       ParseOutcome::UsageError,
       "--vendor-id applies only with an instrument found on USB, not with --simulate or --port"},
      // The strict USB id rule: 1 to 4 hex digits, optional 0x, no blanks.
      {{"--vendor-id", "01209"}, ParseOutcome::UsageError, "--vendor-id takes a hexadecimal USB ID, not \"01209\""},
      {{"--vendor-id", " 1209"}, ParseOutcome::UsageError, "--vendor-id takes a hexadecimal USB ID, not \" 1209\""},
      {{"--product-id", "1209 "}, ParseOutcome::UsageError, "--product-id takes a hexadecimal USB ID, not \"1209 \""},
      {{"--product-id", "0x"}, ParseOutcome::UsageError, "--product-id takes a hexadecimal USB ID, not \"0x\""},
      {{"--product-id", "-1"}, ParseOutcome::UsageError, "--product-id takes a hexadecimal USB ID, not \"-1\""},
      {{"--product-id", ""}, ParseOutcome::UsageError, "--product-id takes a hexadecimal USB ID, not \"\""},
  };
  for (const Case& c : cases) {
    std::string joined;
    // The brackets keep blanks and empty arguments visible in a failure: {"--product-id", ""} is
    // traced as [--product-id][].
    for (const auto& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    SharedOptions shared;
    std::string error;
    EXPECT_EQ(parseSharedArguments(c.args, shared, error), c.outcome);
    EXPECT_EQ(error, c.error);
    // The CLI gives the same answer for each.
    CliOptions cli;
    std::string cliError;
    EXPECT_EQ(parseCliArguments(c.args, cli, cliError), c.outcome);
    EXPECT_EQ(cliError, c.error);
  }
  SharedOptions shared;
  std::string error;
  ASSERT_EQ(parseSharedArguments({"--vendor-id", "0XfFfF", "--verbose"}, shared, error), ParseOutcome::Run);
  // Covers the upper end of the USB ID rule: an upper-case 0X prefix, digits of mixed case and the
  // largest value that four digits can give.
  EXPECT_EQ(shared.vendorId, 0xffff);
  // Not on the command line, so the struct's default has to survive the parse.
  EXPECT_EQ(shared.productId, BX_USB_PRODUCT_ID);
  EXPECT_TRUE(shared.verbose);
  EXPECT_FALSE(shared.simulate);
  // A new struct keeps the vendor ID parsed above out of a command line that names --port, as
  // those two options do not go together.
  SharedOptions joined;
  ASSERT_EQ(parseSharedArguments({"--port=/dev/ttyACM1"}, joined, error), ParseOutcome::Run);
  EXPECT_EQ(joined.port, "/dev/ttyACM1");
  EXPECT_EQ(versionLine("bnthvxdl"), std::string("bnthvxdl ") + BX_VERSION);
}

TEST(CliOptions, own_options_and_their_errors) {
  struct Case {
    Args args;
    const char* error;
  };
  // A value can fail in two ways with different messages: "0" is a whole number but below the
  // least timeout, while "x" is no number at all. The "-1" after --download-log is taken as that
  // option's value and refused as such, not reported as an unknown option.
  const Case cases[] = {
      {{"--range", "9"}, "--range takes an item from 0 to 5"},
      {{"--timeout", "0"}, "--timeout takes at least 1 second"},
      {{"--download-voice", "x"}, "--download-voice takes a row number, new or all, not \"x\""},
      {{"--download-log", "-1"}, "--download-log takes a row number, new or all, not \"-1\""},
      {{"--downloads"}, "--downloads needs a value"},
      {{"--timeout=x"}, "--timeout takes a whole number, not \"x\""},
      // Options that do not apply to the mode chosen.
      {{"--list-only", "--download-voice", "0"}, "--list-only and --download-voice/--download-log exclude each other"},
      {{"--show-dive", "a.csv", "--timeout", "5"}, "--show-dive needs no instrument: leave out --timeout"},
      {{"--export-uddf=x.uddf", "--list-only"}, "--export-uddf needs no instrument: leave out --list-only"},
      {{"--show-dive", "a.csv", "--export-uddf", "b"}, "--show-dive and --export-uddf exclude each other"},
  };
  for (const Case& c : cases) {
    // front() needs at least one argument, so a row with empty args must not be added to this
    // table.
    SCOPED_TRACE(c.args.front());
    CliOptions options;
    std::string error;
    EXPECT_EQ(parseCliArguments(c.args, options, error), ParseOutcome::UsageError);
    EXPECT_EQ(error, c.error);
  }
  CliOptions options;
  std::string error;
  // Mixes joined and separate values in one accepted command line; the closing "--" has nothing
  // after it and adds no operand.
  ASSERT_EQ(parseCliArguments({"--simulate", "--range=5", "--download-log", "2", "--download-voice=0",
                               "--timeout", "9", "--downloads", "/tmp/d", "--"},
                              options, error),
            ParseOutcome::Run)
      << error;
  EXPECT_TRUE(options.simulate);
  EXPECT_EQ(options.range, 5);
  EXPECT_EQ(options.timeoutSeconds, 9);
  EXPECT_EQ(options.downloads, "/tmp/d");
  // An assertion, because the lines below index the list. Requests keep the order of the command
  // line: the log request for row 2 comes first, then the voice request for row 0.
  ASSERT_EQ(options.requests.size(), 2u);
  EXPECT_EQ(options.requests[0].kind, CliRequest::Log);
  EXPECT_EQ(options.requests[1].row, 0);
}

}  // namespace
}  // namespace bx
