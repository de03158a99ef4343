// SPDX-License-Identifier: GPL-3.0-or-later
// File drops from the desktop's file manager, in the shape of the shell's drop API:
// a window registered with DragAcceptFiles gets, for each drop of local files, one
// message WM_DROPFILES whose wParam is the drop handle, read with DragQueryFileA.
// The drop belongs to its message and is released once the message has been
// dispatched, whether or not anyone read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QEvent;
class QObject;
class QWidget;

namespace platform {

inline constexpr unsigned WM_DROPFILES = 563;
// DragQueryFileA's index for "how many files".
inline constexpr unsigned dropFileCount = 0xFFFFFFFF;

struct DropData;
using HDROP = DropData*;

// Makes `window` and every control on it, present or added later, a drop target for
// local files: the file: URLs of the drop's text/uri-list whose host is empty,
// "localhost" or this machine's name, their paths taken as the bytes they encode. Drops
// that carry no local file are refused.
void DragAcceptFiles(QWidget* window, bool accept);

// With index dropFileCount: the number of files in the drop. With a null buffer: the
// length of path `index` in bytes. Otherwise copies at most size - 1 bytes of the path
// and a zero byte into `buffer` and returns the bytes copied (0 for a bad index).
unsigned DragQueryFileA(HDROP drop, unsigned index, char* buffer, unsigned size);

// Path `index` of the drop, whole, as the OS names it.
std::string DragQueryPath(HDROP drop, unsigned index);

// The path of a file: URL on this machine (its host empty, "localhost" or this machine's
// name) as the bytes it encodes, percent-encoded bytes decoded; nothing for any other URL
// or one whose path holds a NUL byte.
std::optional<std::string> localFilePath(std::string_view url);

// Posts the drop message for `paths` as a drop onto `window` would; tests and the drop
// target use it alike.
void postDrop(QWidget* window, const std::vector<std::string>& paths);

// The drop that a posted drop message carries, with the window it was dropped onto in
// `window`; null for any other event. The drop lives as long as the event: it is
// released once the event has been dispatched.
HDROP droppedFiles(QEvent* event, QObject*& window);

} // namespace platform
