/*
 * Gathers the settings functions' addresses in one constant table and exports a C-named function
 * returning it, so a loader needs a single symbol lookup.
 */
#include "tests/settings/settings_probe.h"

#include "settings/settings_store.h"

namespace {

const SettingsProbe kProbe = {
    &qbx::settings::ReadSetting,   &qbx::settings::WriteSetting,
    &qbx::settings::RegReadString, &qbx::settings::RegWriteString,
    &qbx::settings::AppFolder,     &qbx::settings::ReadOptions,
    &qbx::settings::WriteOptions,  &qbx::settings::UpdateRememberedAddress,
};

}  // namespace

// Default visibility keeps the symbol findable by dlsym even in a build that hides symbols.
extern "C" __attribute__((visibility("default"))) const SettingsProbe* QbxSettingsProbe() {
    return &kProbe;
}
