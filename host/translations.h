// The editor in the user's language: its own translation and Qt's, chosen by the locale Qt reads
// from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
#pragma once

#include <QString>

class QLocale;

namespace qbx::host {

// share/quillbox/translations beside the program's bin/ folder: where it is installed, and
// where the build puts it.
QString TranslationsFolder();

// Loads the editor's own translation for `locale` from `folder`, in place of any loaded before;
// false when there is none for it (English is the source language and needs none).
bool InstallEditorTranslation(const QLocale& locale, const QString& folder = TranslationsFolder());

// Loads Qt's own translations (its dialogs and standard buttons) for `locale`, in place of any
// loaded before; false when Qt has none for it.
bool InstallQtTranslations(const QLocale& locale);

// The editor's translation and Qt's own (its dialogs and standard buttons) for the user's
// locale, as the program does at start.
void InstallUserTranslations();

}  // namespace qbx::host
