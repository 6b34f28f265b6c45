/* Opening documents and addresses with the desktop's default program. Usable from C and C++. */
#ifndef QBX_SHELL_H
#define QBX_SHELL_H

#include "platform/ui/window.h"
#include "platform/win_types.h"

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1

/* Error statuses of ShellExecuteA (all 32 or less). */
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

QBX_BEGIN_C
/* Opens `lpFile` (a path or an address) with the desktop's default program: runs
 * `xdg-open lpFile`, found through PATH, directly (no shell), and returns without waiting for it;
 * the finished child is reaped. The verb is NULL, "open" or "Open" (letter case ignored); any
 * other verb gives SE_ERR_NOASSOC. `lpParameters` and `lpDirectory` must be NULL or empty
 * (otherwise SE_ERR_NOASSOC); `hwnd` and `nShowCmd` are not used. Returns a value greater than 32
 * when xdg-open was started, SE_ERR_FNF when it is not found, SE_ERR_ACCESSDENIED when it
 * cannot be run, SE_ERR_OOM when no process can be started, SE_ERR_FNF for a NULL or empty file. */
QBX_API HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                LPCSTR lpDirectory, INT nShowCmd);
QBX_END_C

#endif
