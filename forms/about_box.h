// The about box: the plug-in's name and version, the module's link time, the copyright line and
// an offer to open the maker's home page. No failure leaves it.
#pragma once

#include <string>

#include "forms/module_stamp.h"

namespace qbx::forms {

// The five lines of the message, joined by CR LF; the prompt ends it without a line break.
std::u16string AboutMessage(const ModuleStamp& stamp, locale_t names);

// The module file the about box reads: the module's folder, its base name, ".qbx".
std::string AboutModulePath();

// Shows the about box for the module file at `modulePath`; OK opens the home page.
void ShowAboutFor(const std::string& modulePath);
// ShowAboutFor(AboutModulePath()).
void ShowAbout();

}  // namespace qbx::forms
