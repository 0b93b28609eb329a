#pragma once
// The window's texts live in the Qt Linguist tables (translations/*.ts),
// compiled id-based and embedded. The window and the CLI share them.
#include <string>

namespace bx {

// Installs the table for localeName as the lookup of bx::localized: "" takes
// the system locale, "ja" Japanese; a language without a table gets English.
// Safe to call again (a later call replaces the table) and without a
// QCoreApplication.
void installTranslations(const std::string& localeName = "");

// The language of the table installed last ("en" or "ja"), "" before any.
std::string installedLanguage();

}  // namespace bx
