// SPDX-License-Identifier: GPL-3.0-or-later
// BRASKEL: the code index maker. A code list dropped onto the window gets the index
// file TALVERON.TXT written beside it, in the layout the check box chooses.
#pragma once

#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;

// The index file's name, as it stands in every folder.
inline constexpr const char* IndexFileName = "TALVERON.TXT";

// The index path of the code list at `codeListPath`: the folder part is everything
// before the last "/" ("/" for a file in the root folder).
std::string IndexPath(std::string_view codeListPath);

// The index path by the rule for Windows paths: drive colons, backslashes and the
// double-byte characters of code page 932, whose second byte may be a backslash.
std::string WindowsIndexPath(std::string_view codeListPath);

// The 48-byte title field of a header line whose first byte is `marker`: the bytes
// between the first two markers among the line's bytes 2 to 256, padded with spaces
// or cut, byte for byte, to 48 bytes. No second marker gives 48 spaces.
std::string TitleField(std::string_view headerLine, char marker);

// What a scan wrote.
struct ScanResult
{
    std::string indexPath;
    // The list holds LF but no CR, so that all its lines were read as one.
    bool lfWithoutCR = false;
    // The list holds no entry in the layout it was read in: the index written is empty.
    bool empty = false;
};

// Told a list's index path before anything is written; raising refuses the index.
using IndexCheck = std::function<void(const std::string& indexPath)>;

// What a scan that finds no entry, and so writes no record, does. Either way an index of
// at least one byte (a regular file, or a link to one) is never emptied: a list read in
// the wrong layout would lose it without a word. The failure is ENoEntries; a failure to
// look at what stands at the index path (but "no such file") raises and writes nothing.
enum class NoEntries {
    emptyIndex, // writes the empty index where no index stands, or an empty one; fails
                // over any other, which stays as it was
    fail,       // fails and writes nothing, whatever stands
};

// A scan of the list at `path` that found no entry and so wrote nothing. Its message is
// "NAME にｴﾝﾄﾘがありません", NAME the list's file name as messages print it.
class ENoEntries : public platform::Exception
{
public:
    ENoEntries(const std::string& path, bool lfWithoutCR);
    // The list holds LF but no CR, so that all its lines were read as one: the likely
    // reason why it has no entry.
    bool lfWithoutCR() const { return lfWithoutCR_; }

private:
    bool lfWithoutCR_;
};

// Each scanner reads the code list at `path` and writes its complete index beside
// it, replacing an earlier one only once the scan has succeeded; a link standing as the
// index is replaced, never written through. Once the list is open, `check` (if any) is
// told the index path. A list without entries is as `noEntries` says. Failures raise
// platform::EInOutError, ENoEntries, or platform::Exception when `path` is the index file
// itself; what `check` raises passes through.
//
// Header-marked lists: an entry runs from a line beginning "#" to the next such line;
// the last entry's count is its last line minus its header line.
ScanResult ScanHeaderMarkedList(const std::string& path, const IndexCheck& check = {},
                                NoEntries noEntries = NoEntries::emptyIndex);
// Quoted-title lists: an entry runs from a line beginning with a double quote to the
// next line beginning ".end", both counted.
ScanResult ScanQuotedTitleList(const std::string& path, const IndexCheck& check = {},
                               NoEntries noEntries = NoEntries::emptyIndex);

enum class ListLayout { headerMarked, quotedTitle };

// The layout the code list at `path` is written in, from its first line (as the scanners
// read lines) that begins with "#" or a double quote: header-marked for "#", quoted-title
// for the double quote; nothing when no line begins with either. Failures raise as the
// scanners' do.
std::optional<ListLayout> LayoutOf(const std::string& path);

// Starts the window with the lists named on the command line ("Open with"), as
// TMainForm::OpenAtStart() opens them.
void StartWindow(platform::Application& application, const std::vector<std::string>& lists);

class TMainForm : public QWidget
{
public:
    TMainForm();

    void FormCreate(QObject* sender);
    void AppMessage(platform::TMsg& msg, bool& handled);

    // Opens the lists the program was started with ("Open with"): the check box first
    // follows the layout of the first list, then the lists arrive as a drop, which
    // indexes the first; a scan of it that finds no entry writes nothing and fails, as
    // the list was not the user's choice of layout. Later drops read the check box as
    // the user leaves it. A list opened with Ctrl+O sets the box in the same way first.
    void OpenAtStart(const std::vector<std::string>& lists);

    QCheckBox* CheckBox_CaseQoxIni;

private:
    // Sets the check box to the layout `list` is written in (LayoutOf()); leaves it as it
    // is where the list names no layout or cannot be read.
    void followLayoutOf(const std::string& list);

    bool dropAtStart_ = false; // the next drop brings the lists the program started with
};

extern TMainForm* MainForm;
