#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/console_window.h"

namespace bx {
namespace {

// Device text printed by the CLI goes to a terminal: nothing in it may act
// as a control (C0, DEL, the 8-bit C1 set as UTF-8 or as a raw byte) or
// reorder the line (bidi and other format characters), and one message
// stays one line. Readable text passes as it is.
TEST(ConsoleText, hostile_device_text_cannot_drive_the_terminal) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"BX340", "BX340"},
      {"2023-05-15_05-30_45\r\nDownload complete.\r\n", "2023-05-15_05-30_45\\nDownload complete.\\n"},
      {"a\rb\nc\n\rd", "a\\nb\\nc\\n\\nd"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"del\x7f tab\t", "del\\x7f tab\\t"},
      {"\xc2\x9b" "31m red", "\\xc2\\x9b31m red"},            // CSI as UTF-8
      {"\xc2\x85next line", "\\xc2\\x85next line"},          // NEL
      {"\xc2\x9d" "0;t\xc2\x9c", "\\xc2\\x9d0;t\\xc2\\x9c"},  // OSC ... ST
      {"raw \x9b" "2J", "raw \\x9b2J"},                      // a lone 8-bit CSI
      {"\xc2\xa0\xc3\xa9 日本語", "\xc2\xa0\xc3\xa9 日本語"},
      // A line separator and a right-to-left override act as well.
      {"\xe2\x80\xa8 \xe2\x80\xae" "exe.wav", "\\u{2028} \\u{202e}exe.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(consoleText(c.in), c.out);
  }
}

TEST(ConsoleWindow, prints_each_message_as_one_line_and_keeps_the_controls_state) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  ASSERT_NE(out, nullptr);
  {
    ConsoleWindow window(out);
    window.messageBox("saved\r\n\xc2\x9b" "1m");
    window.label_type().setText("BX340");
    window.button_reconnect().setEnabled(false);
    window.comboBox_index_search_range().addItem("1 month");
    window.comboBox_index_search_range().selectItem(0);
    EXPECT_EQ(window.label_type().text(), "BX340");
    EXPECT_FALSE(window.button_reconnect().isEnabled());
    EXPECT_EQ(window.comboBox_index_search_range().indexOfSelectedItem(), 0);
    EXPECT_EQ(window.view_voice_index().selectedRow(), -1);  // no delegate, no rows
  }
  std::fclose(out);
  EXPECT_EQ(std::string(buffer, size), "message: saved\\n\\xc2\\x9b1m\n");
  std::free(buffer);
}

}  // namespace
}  // namespace bx
