#include "host/problem_text.h"

#include <QCoreApplication>

#include <filesystem>
#include <vector>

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

}  // namespace qbx::host
