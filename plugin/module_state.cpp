#include "plugin/module_state.h"

#include "resources/version_note.h"

namespace qbx::plugin {

std::u16string ResultText;

namespace {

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

}  // namespace

std::u16string VersionText() {
    const resources::VersionNoteDescriptor& v = kVersionNote.descriptor;
    return u"Glyphveil ver " + Decimal(v.major) + u"." + Decimal(v.minor) + u"." +
           Decimal(v.revision);
}

std::u16string MenuEntry() { return std::u16string(u"3\0Glyphveil", 11); }

}  // namespace qbx::plugin
