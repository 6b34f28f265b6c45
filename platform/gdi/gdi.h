/* The drawing calls of qbxplatform with the names, arguments and constants the plug-in's code
 * expects from user32, gdi32 and msimg32. Usable from C and C++.
 *
 * Every call works on a device context: the handle of a qbx::gdi::Surface (platform/gdi/
 * surface.h), a W x H buffer of 32-bit pixels. Coordinates are pixels, x to the right and y
 * downward from the top-left pixel; pixels outside the surface are discarded. Colours are
 * COLORREF 0x00BBGGRR. A handle that names no live object makes a call fail (FALSE or 0) and
 * changes nothing.
 *
 * Brushes are objects of the process: CreateSolidBrush makes one, DeleteObject frees it. In C++
 * prefer qbx::gdi::Brush (surface.h), which deletes its brush when it goes out of scope.
 */
#ifndef QBX_GDI_H
#define QBX_GDI_H

#include "platform/gdi/syscolor.h"
#include "platform/win_types.h"

typedef struct QbxDeviceContext* HDC;
typedef struct QbxBrush* HBRUSH;
typedef struct QbxBitmap* HBITMAP;
typedef struct QbxIcon* HICON;
typedef void* HGDIOBJ;

#define RGB(r, g, b) \
    ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)((c)&0xFF))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xFF))
#define CLR_INVALID 0xFFFFFFFFu

/* Background modes of text output. */
#define TRANSPARENT 1
#define OPAQUE 2

/* DrawTextExA format flags. */
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_TABSTOP 0x00000080u
#define DT_NOCLIP 0x00000100u
#define DT_EXTERNALLEADING 0x00000200u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_INTERNAL 0x00001000u
#define DT_EDITCONTROL 0x00002000u
#define DT_PATH_ELLIPSIS 0x00004000u
#define DT_END_ELLIPSIS 0x00008000u
#define DT_MODIFYSTRING 0x00010000u
#define DT_RTLREADING 0x00020000u
#define DT_WORD_ELLIPSIS 0x00040000u
#define DT_NOFULLWIDTHCHARBREAK 0x00080000u
#define DT_HIDEPREFIX 0x00100000u
#define DT_PREFIXONLY 0x00200000u

/* Margins and tab length of DrawTextExA; cbSize must be sizeof(DRAWTEXTPARAMS) (20). */
typedef struct DRAWTEXTPARAMS {
    UINT cbSize;
    int iTabLength;     /* tab stops, in average character widths */
    int iLeftMargin;    /* pixels */
    int iRightMargin;   /* pixels */
    UINT uiLengthDrawn; /* out: characters processed */
} DRAWTEXTPARAMS;
typedef DRAWTEXTPARAMS* LPDRAWTEXTPARAMS;

/* DrawStateA: the kind of image (low four bits) and its state. */
#define DST_COMPLEX 0x0000u
#define DST_TEXT 0x0001u
#define DST_PREFIXTEXT 0x0002u
#define DST_ICON 0x0003u
#define DST_BITMAP 0x0004u
#define DSS_NORMAL 0x0000u
#define DSS_UNION 0x0010u
#define DSS_DISABLED 0x0020u
#define DSS_MONO 0x0080u
#define DSS_HIDEPREFIX 0x0200u
#define DSS_PREFIXONLY 0x0400u
#define DSS_RIGHT 0x8000u

/* Draws a DST_COMPLEX image at (0, 0) of size cx x cy on `hdc`. */
typedef BOOL (*DRAWSTATEPROC)(HDC hdc, LPARAM lData, WPARAM wData, int cx, int cy);

/* Raster operation of BitBlt: a plain copy. */
#define SRCCOPY 0x00CC0020u

QBX_BEGIN_C

/* gdi32 */
QBX_API HBRUSH CreateSolidBrush(COLORREF color);
/* Frees a brush; FALSE for a handle that names none. */
QBX_API BOOL DeleteObject(HGDIOBJ object);
/* Sets the colour of text output and returns the previous one (CLR_INVALID for a bad DC). */
QBX_API COLORREF SetTextColor(HDC hdc, COLORREF color);
QBX_API COLORREF GetTextColor(HDC hdc);
/* TRANSPARENT or OPAQUE; returns the previous mode, 0 on failure. */
QBX_API int SetBkMode(HDC hdc, int mode);
QBX_API COLORREF SetBkColor(HDC hdc, COLORREF color);
/* Sets one pixel; FALSE outside the surface. */
QBX_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
/* The pixel's colour, CLR_INVALID outside the surface. */
QBX_API COLORREF GetPixel(HDC hdc, int x, int y);
/* Copies cx x cy pixels from (x1, y1) of `src` to (x, y) of `dst`; only SRCCOPY. Pixels outside
 * either surface are skipped. */
QBX_API BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);

/* user32 */
/* Fills left <= x < right, top <= y < bottom. Returns nonzero on success. */
QBX_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
/* Frames the rectangle with a one-pixel border inside it: rows top and bottom - 1, columns left
 * and right - 1. An empty rectangle draws nothing. */
QBX_API int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
/* Draws or, with DT_CALCRECT, measures ANSI (Windows-1251) text; `count` -1 means up to the NUL.
 * Returns the height of the text, 0 on failure. Supported: DT_CENTER, DT_RIGHT, DT_VCENTER and
 * DT_BOTTOM (single line only), DT_WORDBREAK, DT_SINGLELINE, DT_EXPANDTABS, DT_NOCLIP,
 * DT_CALCRECT, DT_NOPREFIX, DT_HIDEPREFIX, DT_PREFIXONLY, DT_EDITCONTROL (a word wider than the
 * line is broken between characters; without it the word keeps a line of its own and measuring
 * widens the rectangle to it); other flags are ignored. */
QBX_API int DrawTextExA(HDC hdc, LPSTR text, int count, LPRECT rect, UINT format,
                        LPDRAWTEXTPARAMS params);
QBX_API int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format);
/* Draws an image (DST_BITMAP: lData an HBITMAP, DST_ICON: an HICON, DST_TEXT/DST_PREFIXTEXT:
 * a char* of wData bytes or up to the NUL when 0, DST_COMPLEX: `callback`) at (x, y), normal or
 * embossed (DSS_DISABLED). cx, cy of 0 mean the image's own size. */
QBX_API BOOL DrawStateA(HDC hdc, HBRUSH brush, DRAWSTATEPROC callback, LPARAM lData, WPARAM wData,
                        int x, int y, int cx, int cy, UINT flags);

/* msimg32 */
/* Copies the source rectangle to the destination rectangle, leaving out every source pixel of
 * colour `transparent`. The copy is one to one when the sizes agree (otherwise nearest-pixel
 * scaling); pixels outside either surface are skipped. */
QBX_API BOOL TransparentBlt(HDC dst, int xDst, int yDst, int wDst, int hDst, HDC src, int xSrc,
                            int ySrc, int wSrc, int hSrc, UINT transparent);

QBX_END_C

#endif
