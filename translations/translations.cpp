#include "translations/translations.h"

#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>
#include <mutex>

#include "platform/localized.h"

namespace bx {
namespace {
std::mutex g_languageMutex;
std::string g_language;
}  // namespace

void installTranslations(const std::string& localeName) {
  const QLocale locale = localeName.empty() ? QLocale::system() : QLocale(QString::fromStdString(localeName));
  // Shared with the lookup so that a replaced table stays alive while another
  // thread is still reading it.
  auto translator = std::make_shared<QTranslator>();
  if (!translator->load(locale, QStringLiteral("bnthvxdl"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
    (void)translator->load(QStringLiteral("bnthvxdl_en"), QStringLiteral(":/i18n"));
  }
  {
    std::lock_guard lock(g_languageMutex);
    g_language = translator->language().toStdString();
  }
  setLocalizer([translator](const std::string& key) {
    // An id-based table answers an id it does not hold with an empty text.
    return translator->translate(nullptr, key.c_str()).toStdString();
  });
}

std::string installedLanguage() {
  std::lock_guard lock(g_languageMutex);
  return g_language;
}

}  // namespace bx
