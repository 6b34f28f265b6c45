// The lines that say why a module was skipped (modules/module_problems.h), as the window shows
// them: in the user's language, the module named by its path or by its file name alone.
#pragma once

#include <QString>

#include <string>

namespace qbx::host {

struct ModuleCall;

enum class ModuleNamed { ByPath, ByFileName };

// `line` in the user's language: its form and the phrases among its details translated (the
// details themselves, a signal's or a status's name, stay as they are). A line of no known form
// is shown as it is.
QString ProblemText(const std::string& line, ModuleNamed named);
// The file name of the module `line` is about; the line itself when it is of no known form.
QString ModuleFileOf(const std::string& line);

// The question about a module that took the last Quillbox down in `call`: named by its menu
// entry and its file, as the lines about skipped modules name it.
QString LoadAgainQuestion(const ModuleCall& call);

}  // namespace qbx::host
