/* The ELF note in which glyvel.qbx carries its version information, so that a reader of the
 * module file finds it without loading the module. Usable from C and C++.
 *
 * Note name "Glyphveil", type QBX_NOTE_VERSION, in the section ".note.qbx.version". The
 * descriptor is:
 *   uint16_t major, minor, revision, reserved (0), little-endian;
 *   then the entries as UTF-8 "name" NUL "value" NUL pairs, ended by one more NUL;
 *   padded with NULs to a multiple of four bytes.
 */
#ifndef QBX_RESOURCES_VERSION_NOTE_H
#define QBX_RESOURCES_VERSION_NOTE_H

#define QBX_NOTE_VERSION_SECTION ".note.qbx.version"
#define QBX_NOTE_VERSION_NAME "Glyphveil"
#define QBX_NOTE_VERSION 0x51425801u /* "QBX" 1 */

#endif
