// Quillbox's per-user configuration folder, shared by the registry hive and the profile
// functions' per-user copies of INI files.
#pragma once

#include <filesystem>

namespace qbx {

// $XDG_CONFIG_HOME/quillbox when XDG_CONFIG_HOME is an absolute path (a relative one is
// ignored, as the XDG base directory rules say), else ~/.config/quillbox with the home folder
// from HOME or, without it, the user database. Empty when no home folder is known.
std::filesystem::path QuillboxConfigFolder();

// Creates `folder` and its missing parents with mode 0700 (what they hold is the user's alone);
// existing folders keep their modes. True when `folder` is a folder afterwards.
bool MakePrivateFolders(const std::filesystem::path& folder);

}  // namespace qbx
