#include "plugin/module_state.h"

#include "platform/text/decimal.h"
#include "platform/ui/services.h"
#include "resources/version_info.h"
#include "resources/version_note.h"

namespace qbx::plugin {

std::u16string ResultText;

namespace {

ModuleWindows* g_windows = nullptr;

// The module's version note; the section name makes it an ELF note that a reader of the module
// file finds through the PT_NOTE segment.
[[gnu::section(".note.qbx.version"), gnu::used, gnu::aligned(4)]]
const resources::VersionNote kVersionNote = resources::MakeVersionNote();

// The platform's application object is the product: its title and the version the module
// carries, handed over as the module loads.
const struct ApplicationNamed {
    ApplicationNamed() {
        const resources::VersionNoteDescriptor& v = kVersionNote.descriptor;
        ui::Application& app = ui::App();
        app.title = std::u16string(resources::kAppTitle);
        app.major = static_cast<std::int32_t>(v.major);
        app.minor = static_cast<std::int32_t>(v.minor);
        app.revision = static_cast<std::int32_t>(v.revision);
    }
} kApplicationNamed;

}  // namespace

com::ModuleCount& Module() {
    static com::ModuleCount count;
    return count;
}

ModuleWindows* InstalledWindows() { return g_windows; }
void InstallWindows(ModuleWindows* windows) { g_windows = windows; }

std::u16string VersionText() {
    const resources::VersionNoteDescriptor& v = kVersionNote.descriptor;
    return u"Glyphveil ver " + text::Decimal(v.major) + u"." + text::Decimal(v.minor) + u"." +
           text::Decimal(v.revision);
}

std::u16string MenuEntry() { return std::u16string(u"3\0Glyphveil", 11); }

}  // namespace qbx::plugin
