// SPDX-License-Identifier: GPL-3.0-or-later
// PLAVE: the file joiner. Files dropped onto the window are listed, put in order with
// the buttons, and joined byte for byte, in list order, into one file chosen in the
// save dialog.
#pragma once

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/SingleSelectionList.h"

#include "JoinDigests.h"
#include "SplitSetFiles.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCollator;
class QFileDialog;
class QPushButton;

// Told the bytes copied so far and the sum of the inputs' sizes as they stood when the
// join began (a file that grows meanwhile can take `copied` past `total`). Returning
// false cancels the join.
using JoinProgress = std::function<bool(std::uint64_t copied, std::uint64_t total)>;

// What a join that ran to its end tells of its checks, all of which passed.
struct JoinResult
{
    // The whole's digest of the kind JoinChecks::report asked for.
    std::optional<std::string> digest;
    // The checksum files whose entries were compared, in the order they were read.
    std::vector<std::string> checksumFiles;
};

// Writes the concatenation of `inputs`, in order, to `output` (a platform::OutputFile:
// a symlink is followed, a FIFO or a device written into). A new or replaced output
// takes its place only when every input is copied, so after a failure or a cancel an
// existing output keeps its content and no other file is left. Failures raise
// platform::EInOutError; an input that is the output file itself, under any name,
// raises code 32 before anything is written. An input "-" is standard input and an
// output "-" standard output, taken as they stand (platform::InputFile::standardInput(),
// platform::OutputTarget::standardOutput()). The bytes written are hashed as they are
// written (holes as zeros), beside the copy, where `checks` asks for a digest
// (JoinDigests): each part is compared when its last byte is hashed and the whole before
// the output takes its name, a mismatch raising "NAME のﾁｪｯｸｻﾑが一致しません". Without
// digests to make, the kernel copies where it can. Returns nothing when `progress`
// cancelled.
std::optional<JoinResult> JoinFiles(const std::vector<std::string>& inputs,
                                    const std::string& output, const JoinProgress& progress = {},
                                    const JoinChecks& checks = {});

// `copied` of `total` in `steps` equal parts, for a progress bar. -1 while the total is
// unknown (0: inputs such as /proc files or devices, whose size is not known ahead) or
// already passed (an input grew): the bar then shows only that work goes on.
int ProgressStep(std::uint64_t copied, std::uint64_t total, int steps);

// The order of `paths` sorted by path, as indexes into `paths`: ascending by `collator`
// (the locale's collation, letter case ignored), with runs of digits compared by their
// number whatever the locale (part2 before part10). Numbers equal in value but written
// otherwise (07, 7) are ordered by their text; paths equal as text keep their order.
std::vector<int> PathOrder(const QStringList& paths, const QCollator& collator);

// The line that tells of a finding of `kind`, with `name` (the name of the file it
// concerns, as it is to be shown) in its place, in the kit's language. The findings are
// told where they are shown: the rules that find them (SplitSets.h) make no text.
std::string SplitFindingText(SplitFinding::Kind kind, std::string_view name);

// Starts the window with the files named on the command line listed, as if dropped onto
// it ("Open with").
void StartWindow(platform::Application& application, const std::vector<std::string>& files);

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
                     const JoinChecks& checks);

    // The path confirmed at the save dialog's last use that was not cancelled, and the
    // first part of the split set listed then (path bytes; empty for no set).
    QString savePath_;
    std::string saveSetFirst_;
};

extern TMainForm* MainForm;
