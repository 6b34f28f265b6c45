#include "plugin/module_state.h"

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

std::u16string Decimal(unsigned value) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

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
    return u"Glyphveil ver " + Decimal(v.major) + u"." + Decimal(v.minor) + u"." +
           Decimal(v.revision);
}

std::u16string MenuEntry() { return std::u16string(u"3\0Glyphveil", 11); }

}  // namespace qbx::plugin
