// The About box, opened from the keyboard as a user would.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "gui_harness.h"
#include "platform/localized.h"
#include "desktop/simulation.h"
#include "translations/translations.h"

namespace bx::gui {
namespace {

// Alt+H opens the Help menu, A picks About; the box that opens is recorded.
ModalAnswerer::Shown openAboutByKeyboard(AppHarness& h) {
  // Counted first, so that a box recorded by an earlier call is not taken for this one. Each
  // failed step returns an empty Shown, which the caller's comparisons then reject.
  const size_t before = h.answerer.shown.size();
  h.window().activateWindow();
  if (!QTest::qWaitForWindowActive(&h.window())) return {};
  QTest::keyClick(&h.window(), Qt::Key_H, Qt::AltModifier);
  // Takes the first object the About action was added to as the menu; if that is no QMenu, the
  // cast gives null and the helper gives up below.
  QMenu* help = h.app().shell().aboutAction()->associatedObjects().isEmpty()
                    ? nullptr
                    : qobject_cast<QMenu*>(h.app().shell().aboutAction()->associatedObjects().first());
  // The menu must be showing before A is sent to it.
  if (!help || !waitFor([&] { return help->isVisible(); }, 2000)) return {};
  QTest::keyClick(help, Qt::Key_A);
  if (!waitFor([&] { return h.answerer.shown.size() > before; }, 5000)) return {};
  return h.answerer.shown.back();
}

TEST(AboutBox, names_the_program_and_the_connected_instrument_in_both_languages) {
  for (const char* language : {"en", "ja"}) {
    SCOPED_TRACE(language);
    installTranslations(language);
    // A new harness for each language, with the instrument unplugged so that the first box has
    // none to name.
    AppHarness h(AppHarness::unlimited(), /*plugAfterStart=*/false);
    ASSERT_TRUE(h.launch());

    const auto alone = openAboutByKeyboard(h);
    EXPECT_EQ(alone.title, localized("about_title"));
    EXPECT_EQ(alone.text, std::string("Bnthvxdl ") + BX_VERSION);
    EXPECT_EQ(alone.informative, localized("about_description") + "\n\n" + localized("about_no_instrument"));

    ASSERT_EQ(h.app().simulation()->plug(), "");
    // Identification has to finish first, because the expected text below is read from the
    // window's labels.
    ASSERT_TRUE(h.waitConnectedIdle());
    const auto connected = openAboutByKeyboard(h);
    EXPECT_EQ(connected.informative, localized("about_description") + "\n\n" + localized("about_instrument") + "\n" +
                                         localized("about_model") + ": " + text(h.window(), "label_type") + "\n" +
                                         localized("about_firmware") + ": " + text(h.window(), "label_version") +
                                         "\n" + localized("about_serial") + ": " +
                                         text(h.window(), "label_serial_number"));
    // If the labels were empty, the comparison above could still match, so the model must be
    // filled in.
    EXPECT_NE(text(h.window(), "label_type"), "");
    EXPECT_EQ(connected.buttons, std::vector<std::string>{"OK"});
  }
  // Puts English back for the tests that run after this one in the same process.
  installTranslations("en");
}

}  // namespace
}  // namespace bx::gui
