/*
 * Composes the about text from the version resources and the link stamp of a module file, and
 * shows it in an OK/Cancel box. ShowAbout finds the file's path, ShowAboutFor reads its stamp and
 * passes it to AboutMessage, where StatusLine turns the stamp into one line. Only the answer OK
 * goes on to open the home page.
 */
#include "forms/about_box.h"

#include "platform/shell/shell.h"
#include "platform/text/codepage.h"
#include "platform/text/decimal.h"
#include "platform/ui/services.h"
#include "resources/version_info.h"
#include "settings/settings_store.h"

namespace qbx::forms {
namespace {

using text::Decimal;

constexpr std::u16string_view kCrLf = u"\r\n";

// A bad DOS header breaks out of the switch instead of returning, so the last line also answers
// for a kind outside the enumerators.
std::u16string StatusLine(const ModuleStamp& stamp, locale_t names) {
    switch (stamp.kind) {
        case StampKind::LinkTime:
            return u"Дата компиляции: " + FormatLinkTime(stamp.seconds, names) + u" (GMT)";
        case StampKind::BadPeSignature:
            return u"неверный формат файла РЕ";  // Cyrillic Р and Е
        case StampKind::BadDosHeader:
            break;
    }
    return u"неверный DOS заголовок";
}

}  // namespace

std::u16string AboutMessage(const ModuleStamp& stamp, locale_t names) {
    std::u16string message = u"Плагин для Quillbox - ";
    message += resources::kAppTitle;
    message += u" версия " + Decimal(resources::kVersionMajor) + u"." +
               Decimal(resources::kVersionMinor) + u" сборка " +
               Decimal(resources::kVersionRevision);
    message += kCrLf;
    message += StatusLine(stamp, names);
    message += kCrLf;
    message += resources::kCopyrightLine;
    message += kCrLf;
    // The second CR LF in a row makes the empty fourth line above the prompt.
    message += kCrLf;
    message += u"Нажмите ОК чтобы перейти на мою страницу";  // Cyrillic О and К
    return message;
}

std::string AboutModulePath() {
    const std::u16string path = settings::ModuleFilePath();
    std::u16string base = path.substr(path.rfind(u'/') + 1);  // npos + 1 is 0
    // Cuts the last extension alone: a.b.so becomes a.b. A dot in first place is kept, since
    // cutting there would leave no name.
    if (const std::size_t dot = base.rfind(u'.'); dot != std::u16string::npos && dot > 0) {
        base.resize(dot);
    }
    // No separator is added, so AppFolder must end with one.
    return text::Utf16ToUtf8(settings::AppFolder() + base + u".qbx");
}

void ShowAboutFor(const std::string& modulePath) {
    // Nothing that fails here reaches the caller: a file that cannot be read already shows as
    // a bad header, and a browser that does not start is not reported.
    try {
        const UserTimeLocale names;
        const std::u16string message = AboutMessage(ReadModuleStampOf(modulePath), names.get());
        const ui::MsgBoxResult answer =
            ui::MsgBox(message, ui::kMsgBoxOkCancel | ui::kMsgBoxInformation | ui::kMsgBoxDefaultButton1,
                       resources::kAppTitle);
        if (answer != ui::kMsgBoxOk) return;
        ShellExecuteA(nullptr, "Open", resources::kHomePageUrl, "", "", SW_SHOWNORMAL);
    } catch (const std::exception&) {
    }
}

void ShowAbout() { ShowAboutFor(AboutModulePath()); }

}  // namespace qbx::forms
