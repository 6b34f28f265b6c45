#include "host/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace qbx::host {

namespace {

// The first of `languages` (the user's, in the order of preference) that has a translation in
// `folder`, as its file names it ("ru_RU", else "ru"); empty when none has one or English, the
// language of the texts themselves, comes first (so that "en_US:ru" stays English).
QString TranslatedLanguage(const QStringList& languages, const QString& folder) {
    for (QString language : languages) {
        language.replace(u'-', u'_');
        if (language == QStringLiteral("C") || language == QStringLiteral("en") ||
            language.startsWith(QStringLiteral("en_"))) {
            return {};
        }
        for (QString candidate = language; !candidate.isEmpty();
             candidate.truncate(qMax<qsizetype>(candidate.lastIndexOf(u'_'), 0))) {
            if (QFileInfo::exists(folder + QStringLiteral("/quillbox_") + candidate +
                                  QStringLiteral(".qm"))) {
                return candidate;
            }
        }
    }
    return {};
}

bool LoadTranslation(QTranslator& translator, const QString& language, const QString& folder) {
    return !language.isEmpty() && translator.load(QStringLiteral("quillbox_") + language, folder);
}

}  // namespace

QString TranslationsFolder() {
    const QString programFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/quillbox/translations"));
}

bool InstallQtTranslations(const QLocale& locale) {
    static std::unique_ptr<QTranslator> installed;
    if (installed) QCoreApplication::removeTranslator(installed.get());
    installed = std::make_unique<QTranslator>();
    if (!installed->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installed.reset();
        return false;
    }
    QCoreApplication::installTranslator(installed.get());
    return true;
}

bool InstallEditorTranslation(const QLocale& locale, const QString& folder) {
    static std::unique_ptr<QTranslator> installed;
    if (installed) QCoreApplication::removeTranslator(installed.get());
    installed = std::make_unique<QTranslator>();
    if (!LoadTranslation(*installed, TranslatedLanguage(locale.uiLanguages(), folder), folder)) {
        installed.reset();
        return false;
    }
    QCoreApplication::installTranslator(installed.get());
    return true;
}

void InstallUserTranslations() {
    const QLocale user;  // the system's, as Qt read it from the environment
    InstallEditorTranslation(user);
    // Qt's buttons speak the editor's language ("fr:ru" gives Russian texts and Russian
    // buttons); where the editor speaks English, they follow the user's locale still.
    const QString language = TranslatedLanguage(user.uiLanguages(), TranslationsFolder());
    InstallQtTranslations(language.isEmpty() ? user : QLocale(language));
}

std::string CommandLineText(const char* text) {
    static const std::unique_ptr<QTranslator> translator = [] {
        auto loaded = std::make_unique<QTranslator>();
        const QString folder = TranslationsFolder();
        if (!LoadTranslation(*loaded, TranslatedLanguage(QLocale::system().uiLanguages(), folder),
                             folder)) {
            loaded.reset();
        }
        return loaded;
    }();
    if (translator) {
        const QString translated = translator->translate("quillbox", text);
        if (!translated.isEmpty()) return translated.toStdString();
    }
    return text;
}

}  // namespace qbx::host
