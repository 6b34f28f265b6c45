// The settings code as a loadable module for tests: loaded from a copy placed in a temporary
// folder, its AppFolder is that folder, so "Plugins.ini" lives there, as beside the plug-in.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"
#include "settings/options_record.h"

struct SettingsProbe {
    std::u16string (*readSetting)(std::u16string_view name, std::u16string_view defaultValue);
    void (*writeSetting)(std::u16string_view name, std::u16string_view value);
    std::u16string (*regReadString)(HKEY root, std::u16string_view name,
                                    std::u16string_view defaultValue);
    void (*regWriteString)(HKEY root, std::u16string_view name, std::u16string_view value);
    std::u16string (*appFolder)();
    qbx::settings::Options (*readOptions)();
    void (*writeOptions)(bool gradient, bool rememberAddress, std::u16string_view address);
    void (*updateRememberedAddress)(std::u16string_view address);
};

// The one symbol the probe module exports.
#define QBX_SETTINGS_PROBE_ENTRY "QbxSettingsProbe"
extern "C" const SettingsProbe* QbxSettingsProbe();
