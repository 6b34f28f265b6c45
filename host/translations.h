// The editor in the user's language: its own translation and Qt's, chosen by the locale Qt reads
// from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
#pragma once

#include <QString>

#include <string>

class QLocale;

namespace qbx::host {

// share/quillbox/translations beside the program's bin/ folder: where it is installed, and
// where the build puts it. Found from the program's own file, with or without an application.
QString TranslationsFolder();

// Loads the editor's own translation for `locale` from `folder`, in place of any loaded before:
// the one of the first of the locale's languages that has one, unless English comes first.
// False when there is none (English is the texts' own language and needs none).
bool InstallEditorTranslation(const QLocale& locale, const QString& folder = TranslationsFolder());

// Loads Qt's own translations (its dialogs and standard buttons) for `locale`, in place of any
// loaded before; false when Qt has none for it.
bool InstallQtTranslations(const QLocale& locale);

// The editor's translation and Qt's own (its dialogs and standard buttons) for the user's
// locale, as the program does at start.
void InstallUserTranslations();

// A message of the command line in the user's language: `text`, marked with
// QT_TRANSLATE_NOOP("quillbox", ...), translated before there is an application to install a
// translation in (help, bad options, no display), in UTF-8.
std::string CommandLineText(const char* text);

}  // namespace qbx::host
