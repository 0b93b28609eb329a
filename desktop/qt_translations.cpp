/*
 * Keeps at most one Qt translator installed, dropping the old one before trying the next, so a
 * failed load leaves English rather than the former language.
 */
#include "desktop/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "platform/log.h"

namespace bx {

bool installQtTranslations(const std::string& language) {
  static std::unique_ptr<QTranslator> installed;
  if (installed) QCoreApplication::removeTranslator(installed.get());
  installed.reset();
  if (language.empty() || language == "en") return true;
  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // load() also tries shorter names: "de_AT" falls back to qt_de.qm.
  if (!translator->load(QStringLiteral("qt_") + QString::fromStdString(language), folder)) {
    log(LogLevel::Info, "Qt's own texts stay English: no qt_%s.qm in %s", language.c_str(),
        folder.toLocal8Bit().constData());
    return false;
  }
  QCoreApplication::installTranslator(translator.get());
  // Qt does not take ownership; without this the translator would die on return.
  installed = std::move(translator);
  return true;
}

}  // namespace bx
