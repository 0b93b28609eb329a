#include <gtest/gtest.h>

#include "platform/qt/window_app.h"

namespace bx {
namespace {

TEST(WindowArguments, options_and_usage_errors) {
  struct Case {
    QStringList args;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {{}, true, ""},
      {{"--simulate", "--verbose"}, true, ""},
      {{"--port", "/dev/ttyACM0"}, true, ""},
      {{"--vendor-id", "0x1234", "--product-id", "beef"}, true, ""},
      {{"--port"}, false, "--port needs a value"},
      {{"--simulate", "--port", "/dev/ttyACM0"}, false, "--simulate and --port exclude each other"},
      {{"--vendor-id", "0x12345"}, false, "--vendor-id takes a hexadecimal USB ID, not \"0x12345\""},
      {{"--bogus"}, false, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    std::string error;
    bool help = true;
    const auto parsed = parseWindowArguments(c.args, error, help);
    EXPECT_FALSE(help);
    EXPECT_EQ(parsed.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(error, c.error);
    }
  }
  std::string error;
  bool help = false;
  const auto parsed = parseWindowArguments({"--port", "/dev/ttyACM1", "--vendor-id", "0x1234", "--verbose"}, error, help);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->port, "/dev/ttyACM1");
  EXPECT_EQ(parsed->vendorId, 0x1234);
  EXPECT_EQ(parsed->productId, BX_USB_PRODUCT_ID);
  EXPECT_TRUE(parsed->verbose);
  EXPECT_FALSE(parsed->simulate);
  EXPECT_FALSE(parseWindowArguments({"--help"}, error, help));
  EXPECT_TRUE(help);
}

}  // namespace
}  // namespace bx
