/* Windows of the forms toolkit as the plug-in sees them: an opaque handle, the enabled state and
 * the mouse capture. Usable from C and C++.
 *
 * A handle names a live qbx::ui::Window (see user_control.h); the capture is held by at most one
 * window of the process at a time. Everything runs on the user-interface thread.
 */
#ifndef QBX_UI_WINDOW_H
#define QBX_UI_WINDOW_H

#include "platform/win_types.h"

#ifndef QBX_HWND_DEFINED
#define QBX_HWND_DEFINED
typedef struct QbxWindow* HWND;
#endif

/* SendMessageA: a press on the title bar, which starts a system move of the window. */
#define WM_NCLBUTTONDOWN 0x00A1u
#define HTCAPTION 2

QBX_BEGIN_C
/* The window that holds the mouse capture, or NULL. */
QBX_API HWND GetCapture(void);
/* Gives the capture to `hWnd` and returns the window that held it before (NULL if none). A handle
 * that names no live window changes nothing and returns NULL. */
QBX_API HWND SetCapture(HWND hWnd);
/* Releases the capture, whoever holds it. TRUE on success (also when nobody held it). */
QBX_API BOOL ReleaseCapture(void);
/* Enabled state of a window; FALSE for a handle that names no live window. */
QBX_API BOOL IsWindowEnabled(HWND hWnd);
/* Sends a message to a window and returns its result. Understood: WM_NCLBUTTONDOWN with
 * HTCAPTION to a form, which moves the form with the pointer while the left button is held
 * (the window system's move, or the platform's own where there is none) and returns 0. Any other
 * message, or a handle that names no form, returns 0 and does nothing. */
QBX_API LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
QBX_END_C

#endif
