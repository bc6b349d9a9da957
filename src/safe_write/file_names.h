// Which member names may become file names, by the rules of each platform, and
// how a member name becomes the platform's name for its file.
#pragma once

#include <string_view>

namespace tavornik {

// True when a file created under `name` in the current directory lands there and
// under exactly that name on a POSIX system: no '/', '\' or ':' (no directory or
// drive part, here or on the DOS side), no control byte (0x01-0x1F, 0x7F, which no
// DOS name holds), not empty, not "." or "..".
bool isSafePosixName(std::string_view name);

// The same on Windows, which also turns names into other files or devices: the
// POSIX rules, and no byte of < > " | ? *, no name that ends in a dot or a space
// (Windows strips them), no reserved device name (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, CONIN$, CONOUT$) in any letter case, alone or with any extension and
// with trailing dots or spaces.
bool isSafeWindowsName(std::string_view name);

// The rules of the platform this build runs on.
bool isSafeFileName(std::string_view name);

// True when a folder's path keeps its last part on Windows: it does not end in a
// blank or a dot, which Windows drops ("x2 " would be "x2"); "." and ".." are
// whole parts and keep.
bool keepsItsNameOnWindows(std::string_view path);

// Whether a path given for a folder names that folder on this platform
// (keepsItsNameOnWindows on Windows; any path on POSIX systems).
bool isUsableFolderName(std::string_view path);

// True when `name` is a device on this platform rather than a file (Windows's
// reserved names: see isSafeWindowsName); never on POSIX systems.
bool namesADevice(std::string_view name);

// The last part of a path, the file's own name: what follows the last '/' (on
// Windows, the last '/' or '\\', or the colon of a drive-relative path such as
// "Z:readme.txt"). On POSIX systems a backslash and a colon are part of a name.
std::string_view lastPathPart(std::string_view path);

}  // namespace tavornik
