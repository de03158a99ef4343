// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"
#include "ChecksumNotification.h"
#include "TaskBarProgress.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Language.h"
#include "platform/OutputFile.h"
#include "platform/Text.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <sys/stat.h>

TMainForm* MainForm = nullptr;

namespace {

// The progress dialog moves by whole percents: a screen reader speaks each change, and
// falls behind, and silent, when the bar changes many times a second.
constexpr int progressSteps = 100;

// "-" stands for standard input as an input and for standard output as the output, as
// on the command line; the window's paths always begin with "/".
constexpr std::string_view standardStream = "-";

platform::OutputTarget outputTarget(const std::string& path)
{
    if (path == standardStream)
        return platform::OutputTarget::standardOutput();
    return platform::OutputTarget(path, platform::Links::follow);
}

platform::InputFile openInput(const std::string& path)
{
    if (path == standardStream)
        return platform::InputFile::standardInput();
    return platform::InputFile(path);
}

// The status of an input, looked at before the output is opened.
struct stat lookAtInput(const std::string& path)
{
    if (path == standardStream)
        return openInput(path).status();
    return platform::lookAtInput(path);
}

// The output is never one of its own inputs, under any name. A character device, which
// only standard input can be, is no file to lose: a terminal is read and written at once.
void refuseOutputAsInput(const platform::OutputTarget& output, const struct stat& input,
                         const std::string& path)
{
    if (output.is(input) && !S_ISCHR(input.st_mode))
        throw platform::EInOutError(32, path == standardStream ? "(standard input)" : path);
}

// What a join hears of its copy: the progress, told of every range of the inputs, holes
// included, and asked whether to go on.
class JoinObserver : public platform::CopyObserver
{
public:
    JoinObserver(const JoinProgress& report, std::uint64_t total) : report_(report), total_(total)
    {
    }

    bool goOn() const { return !report_ || report_(done_, total_); }

    bool copied(std::uint64_t, std::uint64_t length) override { return advance(length); }
    bool skipped(std::uint64_t, std::uint64_t length) override { return advance(length); }

private:
    bool advance(std::uint64_t length)
    {
        done_ += length;
        return goOn();
    }

    const JoinProgress& report_;
    const std::uint64_t total_;
    std::uint64_t done_ = 0;
};

// Compares two runs of decimal digits by the numbers they write.
int compareNumbers(QStringView a, QStringView b)
{
    const auto significant = [](QStringView digits) {
        qsizetype zeros = 0;
        while (zeros + 1 < digits.size() && digits[zeros].digitValue() == 0)
            ++zeros;
        return digits.mid(zeros);
    };
    a = significant(a);
    b = significant(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].digitValue() != b[i].digitValue())
            return a[i].digitValue() < b[i].digitValue() ? -1 : 1;
    }
    return 0;
}

// Compares paths run by run: digits by their number, other text by the collator, so
// that the order is the same under every locale, C and POSIX included, where Qt's
// collator has no numeric mode.
int comparePaths(const QString& a, const QString& b, const QCollator& collator)
{
    const auto runEnd = [](const QString& text, qsizetype from, bool digits) {
        while (from < text.size() && text[from].isDigit() == digits)
            ++from;
        return from;
    };
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Where only one side has a digit, its text run is empty and sorts first.
        const bool digits = a[i].isDigit() && b[j].isDigit();
        const qsizetype endA = runEnd(a, i, digits), endB = runEnd(b, j, digits);
        const QStringView runA = QStringView(a).mid(i, endA - i);
        const QStringView runB = QStringView(b).mid(j, endB - j);
        if (const int order = digits ? compareNumbers(runA, runB) : collator.compare(runA, runB))
            return order;
        i = endA;
        j = endB;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return collator.compare(a, b);
}

// Asks `text` in a box titled with the application's title, without an icon, with the
// buttons `captions` left to right: the first means yes. `defaultButton` answers Enter,
// `escapeButton` Esc and the closing of the box. Whether the answer was yes.
bool askYes(const QString& text, const QStringList& captions, int defaultButton, int escapeButton)
{
    QMessageBox box(QMessageBox::NoIcon, platform::application()->title(), text);
    QList<QPushButton*> buttons;
    // One role for all keeps them in this order under every desktop's layout.
    for (const QString& caption : captions)
        buttons << box.addButton(caption, QMessageBox::ActionRole);
    box.setDefaultButton(buttons[defaultButton]);
    box.setEscapeButton(buttons[escapeButton]);
    box.exec();
    return box.clickedButton() == buttons.front();
}

// An entry of the list: its text is the path as shown, its tooltip the same text, whole
// however narrow the list, and its user data the path's bytes.
class ListEntry : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;

    QVariant data(int role) const override
    {
        return QListWidgetItem::data(role == Qt::ToolTipRole ? Qt::DisplayRole : role);
    }
};

QPushButton* makeButton(QWidget* form, const char* name, const QString& caption, int left)
{
    auto* button = new QPushButton(caption, form);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 328, 113, 25);
    return button;
}

} // namespace

std::optional<JoinResult> JoinFiles(const std::vector<std::string>& inputs,
                                    const std::string& output, const JoinProgress& progress,
                                    const JoinChecks& checks)
{
    const platform::OutputTarget target = outputTarget(output);
    // Every input is looked at before the output is opened, which can cut it (an output
    // written in place). The sizes of regular files make the progress total.
    std::uint64_t total = 0;
    for (const std::string& path : inputs) {
        const struct stat input = lookAtInput(path);
        refuseOutputAsInput(target, input, path);
        if (S_ISREG(input.st_mode))
            total += static_cast<std::uint64_t>(input.st_size);
    }

    platform::OutputFile out(target);
    JoinDigests digests(checks);
    JoinObserver observer(progress, total);
    // Without a tap the kernel copies where it can, and shared extents stay.
    platform::CopyObserver* const told = progress ? &observer : nullptr;
    platform::ByteTap* const tap = digests.wanted() ? &digests : nullptr;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!observer.goOn())
            return std::nullopt;
        platform::InputFile in = openInput(inputs[i]);
        // Again at its turn: it may have changed since it was looked at.
        refuseOutputAsInput(target, in.status(), inputs[i]);
        digests.beginPart(i);
        if (!out.append(in, told, tap))
            return std::nullopt;
        digests.endPart();
        in.close();
    }
    JoinResult result{digests.endWhole(), ChecksumFilesOf(checks)};
    out.commit();
    return result;
}

std::string SplitFindingText(SplitFinding::Kind kind, std::string_view name)
{
    QString text;
    switch (kind) {
    case SplitFinding::Kind::missing:
        text = platform::translated("PLAVE", "%1 がありません");
        break;
    case SplitFinding::Kind::misplaced:
        text = platform::translated("PLAVE", "%1 の位置が違います");
        break;
    case SplitFinding::Kind::size:
        text = platform::translated("PLAVE", "%1 のｻｲｽﾞが違います");
        break;
    case SplitFinding::Kind::total:
        text = platform::translated("PLAVE", "合計ｻｲｽﾞが %1 と違います");
        break;
    case SplitFinding::Kind::unlisted:
        text = platform::translated("PLAVE", "%1 がﾘｽﾄにありません");
        break;
    }
    return platform::withName(text, name);
}

std::vector<int> PathOrder(const QStringList& paths, const QCollator& collator)
{
    std::vector<int> order(static_cast<size_t>(paths.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return comparePaths(paths[a], paths[b], collator) < 0; });
    return order;
}

int ProgressStep(std::uint64_t copied, std::uint64_t total, int steps)
{
    if (total == 0 || copied > total)
        return -1;
    if (copied == total)
        return steps;
    const double part = static_cast<double>(copied) / static_cast<double>(total);
    return std::min(steps, static_cast<int>(part * steps));
}

void StartWindow(platform::Application& application, const std::vector<std::string>& files)
{
    application.createForm(MainForm);
    application.openWith(files);
}

TMainForm::TMainForm()
{
    setObjectName(QStringLiteral("MainForm"));
    platform::setFixedForm(
        this, platform::translated("PLAVE", "PLAVE  リストの順番でファイルを結合"), 625, 361);
    setFont(platform::formFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));

    // Created in tab order.
    ListBox_Files = new platform::SingleSelectionList(this);
    ListBox_Files->setObjectName(QStringLiteral("ListBox_Files"));
    ListBox_Files->setGeometry(8, 8, 609, 313);
    ListBox_Files->setAccessibleName(platform::translated("PLAVE", "結合するﾌｧｲﾙ"));
    Button1 = makeButton(this, "Button1", platform::translated("PLAVE", "結合して保存"), 8);
    Button2 = makeButton(this, "Button2", platform::translated("PLAVE", "PATH順にソート"), 136);
    Button3 = makeButton(this, "Button3", platform::translated("PLAVE", "上に移動"), 256);
    Button4 = makeButton(this, "Button4", platform::translated("PLAVE", "下に移動"), 376);
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // No file types are offered, so the dialog shows no row for them.
    for (const char* name : {"fileTypeLabel", "fileTypeCombo"})
        if (auto* row = SaveDialog1->findChild<QWidget*>(QString::fromLatin1(name)))
            row->hide();
    platform::closeCompletionsWithDialog(SaveDialog1);
    Button5 = makeButton(this, "Button5", platform::translated("PLAVE", "削除"), 504);

    platform::bindClick(Button1, this, &TMainForm::Button1Click);
    platform::bindClick(Button2, this, &TMainForm::Button2Click);
    platform::bindClick(Button3, this, &TMainForm::Button3Click);
    platform::bindClick(Button4, this, &TMainForm::Button4Click);
    platform::bindClick(Button5, this, &TMainForm::Button5Click);
    // Keys for the commands; the list's own keys (arrows, Home, End) keep their meaning.
    platform::bindKey(this, QKeySequence::Save, Button1, QStringLiteral("Ctrl+S"));
    platform::bindKey(this, QKeySequence(Qt::CTRL | Qt::Key_Up), Button3,
                      QStringLiteral("Ctrl+Up"));
    platform::bindKey(this, QKeySequence(Qt::CTRL | Qt::Key_Down), Button4,
                      QStringLiteral("Ctrl+Down"));
    platform::bindKey(this, QKeySequence::Delete, Button5, QStringLiteral("Delete"));
    // Files enter from the keyboard too, as a drop of the files chosen.
    platform::bindOpenDialog(this, {QKeySequence::Open, QKeySequence(Qt::Key_Insert)},
                             platform::translated("PLAVE", "ﾌｧｲﾙを追加"), true);
}

void TMainForm::FormCreate(QObject*)
{
    platform::application()->setOnMessage(
        [this](platform::TMsg& msg, bool& handled) { AppMessage(msg, handled); });
    platform::DragAcceptFiles(this, true);
}

void TMainForm::AppMessage(platform::TMsg& msg, bool&)
{
    if (msg.message != platform::WM_DROPFILES)
        return;
    const platform::HDROP drop = msg.drop();
    const unsigned count = platform::DragQueryFileA(drop, platform::dropFileCount, nullptr, 0);
    // One file dropped alone that begins a split set brings the whole set.
    if (count == 1) {
        for (const std::string& path : DroppedFiles(platform::DragQueryPath(drop, 0)))
            appendEntry(path);
        return;
    }
    for (unsigned i = 0; i < count; ++i)
        appendEntry(platform::DragQueryPath(drop, i));
}

void TMainForm::Button1Click(QObject*)
{
    const std::vector<std::string> inputs = entries();
    // The parts of a split set are checked before anything is asked of the output.
    SplitSetFiles split = LookAtSplitSet(inputs);
    if (!split.findings.empty() && !askJoinDespite(split.findings))
        return;
    const std::optional<SplitSet>& set = split.set;
    startSaveDialog(set);
    if (SaveDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = SaveDialog1->selectedFiles();
    if (chosen.isEmpty())
        return;
    savePath_ = chosen.first();
    saveSetFirst_ = set ? set->path(set->first) : std::string();
    const std::string output = QFile::encodeName(savePath_).toStdString();
    if (platform::FileExists(output) && !askOverwrite())
        return;
    joinAndSave(inputs, output, split.checks);
}

void TMainForm::Button2Click(QObject*)
{
    // The entries are rewritten in place, so the selected index and the scroll
    // position stay as they are.
    QStringList texts;
    std::vector<QVariant> paths;
    for (int i = 0; i < ListBox_Files->count(); ++i) {
        const QListWidgetItem* item = ListBox_Files->item(i);
        texts << item->text();
        paths.push_back(item->data(Qt::UserRole));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const std::vector<int> order = PathOrder(texts, collator);
    for (int i = 0; i < ListBox_Files->count(); ++i) {
        QListWidgetItem* item = ListBox_Files->item(i);
        const int from = order[static_cast<size_t>(i)];
        item->setText(texts[from]);
        item->setData(Qt::UserRole, paths[static_cast<size_t>(from)]);
    }
}

void TMainForm::Button3Click(QObject*)
{
    const int k = selectedIndex();
    if (k < 1)
        return;
    exchangeEntries(k, k - 1);
    selectIndex(k - 1);
}

void TMainForm::Button4Click(QObject*)
{
    const int k = selectedIndex();
    if (k < 0 || k > ListBox_Files->count() - 2)
        return;
    exchangeEntries(k, k + 1);
    selectIndex(k + 1);
}

void TMainForm::Button5Click(QObject*)
{
    const int k = selectedIndex();
    if (k < 0)
        return;
    delete ListBox_Files->takeItem(k);
    selectIndex(-1);
}

// The list shows each path as text and keeps its bytes, which the text may not carry
// in full when they are not valid in the locale's encoding.
void TMainForm::appendEntry(const std::string& path)
{
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    auto* item = new ListEntry(QFile::decodeName(bytes));
    item->setData(Qt::UserRole, bytes);
    ListBox_Files->addItem(item);
}

std::string TMainForm::entryAt(int index) const
{
    return ListBox_Files->item(index)->data(Qt::UserRole).toByteArray().toStdString();
}

std::vector<std::string> TMainForm::entries() const
{
    std::vector<std::string> paths;
    for (int i = 0; i < ListBox_Files->count(); ++i)
        paths.push_back(entryAt(i));
    return paths;
}

int TMainForm::selectedIndex() const
{
    const QList<QListWidgetItem*> selected = ListBox_Files->selectedItems();
    return selected.isEmpty() ? -1 : ListBox_Files->row(selected.first());
}

// Selects entry `index`, or nothing for -1.
void TMainForm::selectIndex(int index)
{
    ListBox_Files->setCurrentRow(index);
    if (index < 0)
        ListBox_Files->clearSelection();
}

void TMainForm::exchangeEntries(int a, int b)
{
    QListWidgetItem* first = ListBox_Files->item(a);
    QListWidgetItem* second = ListBox_Files->item(b);
    const QString text = first->text();
    const QVariant path = first->data(Qt::UserRole);
    first->setText(second->text());
    first->setData(Qt::UserRole, second->data(Qt::UserRole));
    second->setText(text);
    second->setData(Qt::UserRole, path);
}

bool TMainForm::askOverwrite()
{
    return askYes(platform::translated("PLAVE", "上書きしますか?"),
                  {platform::translated("PLAVE", "はい(&Y)"),
                   platform::translated("PLAVE", "いいえ(&N)"),
                   platform::translated("PLAVE", "ｷｬﾝｾﾙ")},
                  0, 2);
}

// Asks whether to join a split set despite what it lacks: No is the default, and Esc
// and closing the box mean No.
bool TMainForm::askJoinDespite(const std::vector<SplitFinding>& findings)
{
    // A box of every finding of a wide gap would not fit on the screen.
    constexpr std::size_t shownFindings = 20;
    QString text = platform::translated("PLAVE", "分割ﾌｧｲﾙに問題があります:");
    for (std::size_t i = 0; i < std::min(findings.size(), shownFindings); ++i) {
        const SplitFinding& finding = findings[i];
        const QString shown = QFile::decodeName(QByteArray::fromStdString(finding.name()));
        text += QLatin1Char('\n') +
                QString::fromStdString(SplitFindingText(finding.kind, shown.toStdString()));
    }
    if (findings.size() > shownFindings)
        text += QLatin1Char('\n') +
                platform::translated("PLAVE", "ほか %1 件").arg(findings.size() - shownFindings);
    text += QLatin1Char('\n') + platform::translated("PLAVE", "結合しますか?");
    return askYes(
        text,
        {platform::translated("PLAVE", "はい(&Y)"), platform::translated("PLAVE", "いいえ(&N)")}, 1,
        1);
}

// Puts the save dialog where it starts: for a split set other than the one joined at its
// last confirmed use, in the folder of the set's first part with the set's name; else as
// that use left it, or as at first, in the working folder with no name. A cancelled use
// leaves nothing behind: the dialog keeps where it went and what was typed there.
void TMainForm::startSaveDialog(const std::optional<SplitSet>& set)
{
    auto* name = SaveDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (set && set->path(set->first) != saveSetFirst_) {
        const std::string folder = set->naming.folder();
        SaveDialog1->setDirectory(QFile::decodeName(QByteArray::fromStdString(folder)));
        // split(1)'s own prefix names nothing.
        const std::string whole = set->naming.setName();
        const bool named = !whole.empty() && whole != "x";
        if (named)
            SaveDialog1->selectFile(QFile::decodeName(QByteArray::fromStdString(folder + whole)));
        else if (name)
            name->clear();
    } else if (savePath_.isEmpty()) {
        SaveDialog1->setDirectory(QDir::currentPath());
        if (name)
            name->clear();
    } else {
        SaveDialog1->setDirectory(QFileInfo(savePath_).absolutePath());
        SaveDialog1->selectFile(savePath_);
    }
}

void TMainForm::joinAndSave(const std::vector<std::string>& inputs, const std::string& output,
                            const JoinChecks& checks)
{
    const QString joining = platform::translated("PLAVE", "結合して保存", "progress");
    QProgressDialog progress(joining, platform::translated("PLAVE", "ｷｬﾝｾﾙ"), 0, progressSteps);
    auto* bar = new QProgressBar(&progress);
    bar->setAccessibleName(joining);
    progress.setBar(bar);
    progress.setWindowTitle(platform::application()->title());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    // An input that grows meanwhile can reach the end of the bar early; the dialog stays
    // until the join ends.
    progress.setAutoReset(false);
    // The task bar shows what the dialog shows, and nothing once the join ends.
    TaskBarProgress taskBar;
    const auto report = [&progress, &taskBar](std::uint64_t copied, std::uint64_t total) {
        const int step = ProgressStep(copied, total, progressSteps);
        progress.setRange(0, step < 0 ? 0 : progressSteps); // an empty range: a busy bar
        progress.setValue(std::max(step, 0));
        if (progress.isVisible())
            taskBar.setPercent(step);
        // Until the modal dialog shows, input to the form waits, so that no button
        // runs in the middle of a join.
        QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
        return !progress.wasCanceled();
    };
    // A join that ends without a failure has matched every entry it compared.
    const std::optional<JoinResult> joined = JoinFiles(inputs, output, report, checks);
    if (joined && !joined->checksumFiles.empty())
        NotifyChecksumsMatched(output, joined->checksumFiles);
}
