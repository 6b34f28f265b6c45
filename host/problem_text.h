// The lines that say why a module was skipped (modules/module_problems.h), as the window shows
// them: in the user's language, the module named by its path or by its file name alone.
#pragma once

#include <QString>

#include <string>

namespace qbx::host {

enum class ModuleNamed { ByPath, ByFileName };

// `line` in the user's language: its form and the phrases among its details translated (the
// details themselves, a signal's or a status's name, stay as they are). A line of no known form
// is shown as it is.
QString ProblemText(const std::string& line, ModuleNamed named);

}  // namespace qbx::host
