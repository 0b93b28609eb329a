/*
 * Puts together the About box from localized texts and the identity labels the window already
 * shows, so the instrument itself is not asked. The finished body goes to runMessageBox as the
 * informative text, under the program's name and version.
 */
#include "desktop/about_box.h"

#include "platform/localized.h"
#include "desktop/message_box.h"
#include "desktop/product_picture.h"
#include "desktop/qt_window.h"

namespace bx {

namespace {
QString text(const char* key) { return QString::fromStdString(localized(key)); }
}  // namespace

QString aboutText(QtWindow& window) {
  QString body = text("about_description") + QLatin1String("\n\n");
  // The identity labels are filled by the identification and cleared, or
  // covered by "Disconnect", when the link is lost.
  const std::string model = window.label_type().text();
  // Model text alone does not prove a link: while the com number label is not hidden, leftover
  // text counts as no instrument.
  if (model.empty() || !window.label_com_number().isHidden()) return body + text("about_no_instrument");
  body += text("about_instrument") + QLatin1Char('\n');
  // Only the model was checked for being empty; an empty firmware or serial label still gives its
  // caption and colon.
  const std::pair<const char*, std::string> lines[] = {{"about_model", model},
                                                       {"about_firmware", window.label_version().text()},
                                                       {"about_serial", window.label_serial_number().text()}};
  for (const auto& [key, value] : lines) {
    body += text(key) + QLatin1String(": ") + QString::fromStdString(value) + QLatin1Char('\n');
  }
  // Drops the newline the loop left after the serial number.
  body.chop(1);
  return body;
}

void showAboutBox(QtWindow& window) {
  runMessageBox(window, {.objectName = QStringLiteral("aboutBox"),
                         .title = text("about_title"),
                         .text = QStringLiteral("Bnthvxdl " BX_VERSION),
                         .informative = aboutText(window),
                         .buttons = {QStringLiteral("OK")},
                         .picture = applicationIcon().pixmap(64, 64)});
}

}  // namespace bx
