#include "host/problem_text.h"

#include <QCoreApplication>

#include <filesystem>
#include <vector>

#include "host/module_calls.h"
#include "modules/module_problems.h"

namespace qbx::host {
namespace {

std::string Translated(const modules::FormText& read) {
    return QCoreApplication::translate("quillbox", read.form).toStdString();
}

}  // namespace

QString ProblemText(const std::string& line, ModuleNamed named) {
    const std::optional<modules::FormText> read = modules::ReadProblemLine(line);
    if (!read) return QString::fromStdString(line);
    std::vector<std::string> arguments = read->arguments;
    if (named == ModuleNamed::ByFileName && !arguments.empty()) {
        arguments[0] = std::filesystem::path(arguments[0]).filename().string();
    }
    for (std::string& argument : arguments) {
        if (const std::optional<modules::FormText> phrase = modules::ReadPhrase(argument)) {
            argument = modules::FillForm(Translated(*phrase), phrase->arguments);
        }
    }
    return QString::fromStdString(modules::FillForm(Translated(*read), arguments));
}

QString ModuleFileOf(const std::string& line) {
    const std::optional<modules::FormText> read = modules::ReadProblemLine(line);
    if (!read || read->arguments.empty()) return QString::fromStdString(line);
    return QString::fromStdString(std::filesystem::path(read->arguments[0]).filename().string());
}

QString LoadAgainQuestion(const ModuleCall& call) {
    const QString file = QString::fromStdString(call.module.filename().string());
    const QString entry = QString::fromStdString(call.menuName);
    const QString during = QString::fromStdString(call.call);
    // Until the module gave its menu entry, the entry is the file's name: said once.
    if (entry == file) {
        return QCoreApplication::translate(
                   "quillbox", "%1 stopped Quillbox during %2; it was not loaded. Load it again?")
            .arg(file, during);
    }
    return QCoreApplication::translate(
               "quillbox", "%1 (%2) stopped Quillbox during %3; it was not loaded. Load it again?")
        .arg(entry, file, during);
}

}  // namespace qbx::host
