#pragma once
// Qt's own texts (the file dialog, its overwrite question, the standard
// buttons) in the language of the window's own table, from the translations
// Qt installs (qt6-translations-l10n).
#include <string>

namespace bx {

// Loads Qt's table for language ("ja"; "en" needs none) into the
// application, replacing one loaded before. False when none is installed:
// Qt's texts then stay English.
bool installQtTranslations(const std::string& language);

}  // namespace bx
