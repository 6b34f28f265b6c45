/* Profile (INI) file entry points of qbxplatform. Usable from C and C++.
 *
 * Section names, key names and values pass through as bytes (ANSI code page, no conversion).
 * The file name is ANSI text too; it is converted to UTF-8, the file system's encoding, before
 * the file is opened. A relative name is relative to the working folder.
 *
 * Reading: names match without regard to case; blanks around names and values are trimmed and
 * a value in a matching pair of quotes or apostrophes loses them; lines may end in CR LF, LF or
 * CR. A NULL section lists the section names, a NULL key the section's key names. Lines
 * beginning with ';' are comments.
 *
 * Writing changes one entry and keeps every other line byte for byte; new lines end in CR LF.
 * The new content is written to a temporary file in the same folder, flushed, and renamed over
 * the old file (whose mode is kept, and its owner and group where this process may set them; a
 * symbolic link stays and its target is replaced), so a crash leaves the old file or the new one.
 * A file that a write creates is the user's alone: mode 0600, less the umask (no folder is
 * created but the per-user copies' below). Writers in several processes take turns through an
 * advisory lock (flock) on the file. The temporary file has no name until just before the
 * rename where the file system allows ("<folder>/.<name>.tmp-..." otherwise); one left by a
 * writer that died is removed by the next write. A section, key or value with a line break is
 * refused.
 *
 * A file in a folder that this process may not write (a program installed for all users, say
 * /usr/lib/quillbox/plugins/Plugins.ini) is written as a per-user copy instead:
 * $XDG_CONFIG_HOME/quillbox/virtual-store followed by the file's absolute path (its folder with
 * links resolved; ~/.config/quillbox/virtual-store/... without an absolute XDG_CONFIG_HOME). The
 * first write copies the original there, so its other sections come along, then changes the copy;
 * reads read the copy once it exists, else the original. The original is never changed through
 * the copy. The copy is mode 0600 and the folders the store creates 0700. A file whose folder
 * may be written is read and written in place, as if no copy existed.
 *
 * Only regular files are profile files: a device, FIFO, socket or folder at the path (or at the
 * end of a symbolic link) reads as a missing file and is never written; so is a file of more
 * than 16 MiB. No call waits on such a file, and no C++ exception leaves these functions (a
 * failure inside one reads as an empty copy, or a write that returns FALSE).
 *
 * The W forms take UTF-16 texts: the file name goes to the file system as UTF-8 exactly, so a
 * folder named with any character works; sections, keys and values are stored in the ANSI code
 * page as with the A forms, and read back from it. nSize counts UTF-16 units. */
#ifndef QBX_PROFILE_H
#define QBX_PROFILE_H

#include "platform/win_types.h"

QBX_BEGIN_C

QBX_API DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                       LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
QBX_API BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                        LPCSTR lpFileName);
QBX_API DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                       LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
QBX_API BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                        LPCWSTR lpFileName);

QBX_END_C

#endif
