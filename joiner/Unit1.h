// SPDX-License-Identifier: GPL-3.0-or-later
// PLAVE: the file joiner. Files dropped onto the window are listed, put in order with
// the buttons, and joined byte for byte, in list order, into one file chosen in the
// save dialog.
#pragma once

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/SingleSelectionList.h"

#include "Checksums.h"
#include "SplitSets.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCollator;
class QFileDialog;
class QPushButton;

// Told the bytes copied so far and the sum of the inputs' sizes as they stood when the
// join began (a file that grows meanwhile can take `copied` past `total`). Returning
// false cancels the join.
using JoinProgress = std::function<bool(std::uint64_t copied, std::uint64_t total)>;

// A digest that a part, or the whole of a join, must come out with.
struct ExpectedDigest
{
    HashKind kind;
    std::string digest; // its bytes
    std::string name;   // as the checksum file writes it, its "\" escapes undone
    std::string path;   // what a mismatch names: the part's path, the checksum file's for
                        // the whole
};

// A part, or the whole of a join, whose digest is not what its checksum file says. Its
// path is the part's, or the checksum file's for the whole.
class EChecksumMismatch : public platform::Exception
{
public:
    EChecksumMismatch(const std::string& name, std::string path);
    // The name the checksum file gives it, "\" escapes undone.
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// The text of a mismatch, with `name` (as it is to be shown) in its place.
std::string ChecksumMismatchText(std::string_view name);

// What a join checks while it copies, and the digest it hands back.
struct JoinChecks
{
    std::vector<std::vector<ExpectedDigest>> parts; // by input, as many as there are
    std::vector<ExpectedDigest> whole;
    std::optional<HashKind> report; // the whole's digest wanted, into `reported`
    std::string reported;
    std::vector<std::string> files; // the checksum files whose entries apply, as read
};

// The checks that the checksum files of a split set ask of `inputs`, when they are its
// parts: each entry that names the set or one of the parts, from NAME.sfv, NAME.crc,
// NAME.md5, NAME.sha1, NAME.sha256, NAME.sha512 (NAME the set's name) and MD5SUMS,
// SHA1SUMS, SHA256SUMS, SHA512SUMS in the folder of its parts.
JoinChecks ChecksumsOf(const std::optional<SplitSet>& set, const std::vector<std::string>& inputs);

// Writes the concatenation of `inputs`, in order, to `output` (a platform::OutputFile:
// a symlink is followed, a FIFO or a device written into). A new or replaced output
// takes its place only when every input is copied, so after a failure or a cancel an
// existing output keeps its content and no other file is left. Failures raise
// platform::EInOutError; an input that is the output file itself, under any name,
// raises code 32 before anything is written. An input "-" is standard input and an
// output "-" standard output, taken as they stand (platform::InputFile::standardInput(),
// platform::OutputTarget::standardOutput()). With `checks`, what is copied is hashed
// (holes as zeros): each part is compared at its end and the whole before it takes its
// name, a mismatch raising "NAME のﾁｪｯｸｻﾑが一致しません". Returns false when `progress`
// cancelled.
bool JoinFiles(const std::vector<std::string>& inputs, const std::string& output,
               const JoinProgress& progress = {}, JoinChecks* checks = nullptr);

// `copied` of `total` in `steps` equal parts, for a progress bar. -1 while the total is
// unknown (0: inputs such as /proc files or devices, whose size is not known ahead) or
// already passed (an input grew): the bar then shows only that work goes on.
int ProgressStep(std::uint64_t copied, std::uint64_t total, int steps);

// The order of `paths` sorted by path, as indexes into `paths`: ascending by `collator`
// (the locale's collation, letter case ignored), with runs of digits compared by their
// number whatever the locale (part2 before part10). Numbers equal in value but written
// otherwise (07, 7) are ordered by their text; paths equal as text keep their order.
std::vector<int> PathOrder(const QStringList& paths, const QCollator& collator);

// Starts the window with the files named on the command line listed, as if dropped onto
// it ("Open with").
void StartWindow(platform::Application& application, const std::vector<std::string>& files);

// What a drop of `path` alone lists: every part of the split set it begins, found in its
// folder, in set order; or `path` itself.
std::vector<std::string> DroppedFiles(const std::string& path);

// What the list `entries` lacks as the parts of one split set, its sizes and its .crc
// file looked at; nothing when it is not one set.
std::vector<SplitFinding> SplitFindingsOf(const std::optional<SplitSet>& set,
                                          const std::vector<std::string>& entries);

class TMainForm : public QWidget
{
public:
    TMainForm();

    void FormCreate(QObject* sender);
    void AppMessage(platform::TMsg& msg, bool& handled);
    void Button1Click(QObject* sender);
    void Button2Click(QObject* sender);
    void Button3Click(QObject* sender);
    void Button4Click(QObject* sender);
    void Button5Click(QObject* sender);

    platform::SingleSelectionList* ListBox_Files;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QFileDialog* SaveDialog1;
    QPushButton* Button5;

private:
    void appendEntry(const std::string& path);
    std::string entryAt(int index) const;
    int selectedIndex() const;
    void selectIndex(int index);
    void exchangeEntries(int a, int b);
    std::vector<std::string> entries() const;
    bool askOverwrite();
    bool askJoinDespite(const std::vector<SplitFinding>& findings);
    void startSaveDialog(const std::optional<SplitSet>& set);
    void joinAndSave(const std::vector<std::string>& inputs, const std::string& output,
                     JoinChecks checks);

    // The path confirmed at the save dialog's last use that was not cancelled, and the
    // first part of the split set listed then (path bytes; empty for no set).
    QString savePath_;
    std::string saveSetFirst_;
};

extern TMainForm* MainForm;
