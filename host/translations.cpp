#include "host/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace qbx::host {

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
    // quillbox_ru_RU.qm, then quillbox_ru.qm, for each of the user's languages in turn.
    if (!installed->load(locale, QStringLiteral("quillbox"), QStringLiteral("_"), folder)) {
        installed.reset();
        return false;
    }
    QCoreApplication::installTranslator(installed.get());
    return true;
}

void InstallUserTranslations() {
    const QLocale user;  // the system's, as Qt read it from the environment
    InstallQtTranslations(user);
    InstallEditorTranslation(user);
}

std::string CommandLineText(const char* text) {
    static const std::unique_ptr<QTranslator> translator = [] {
        auto loaded = std::make_unique<QTranslator>();
        if (!loaded->load(QLocale::system(), QStringLiteral("quillbox"), QStringLiteral("_"),
                          TranslationsFolder())) {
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
