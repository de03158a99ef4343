#include "Unit1.h"
#include "TaskBarProgress.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Forms.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <numeric>
#include <sys/stat.h>
#include <utility>

TMainForm* MainForm = nullptr;

namespace {

constexpr int progressSteps = 1000;

// The output is never one of its own inputs, under any name.
void refuseOutputAsInput(const platform::OutputTarget& output, const struct stat& input,
                         const std::string& path)
{
    if (output.is(input))
        throw platform::EInOutError(32, path);
}

// The join's progress, told of every range of the inputs the copy has done, holes
// included, and asked whether to go on.
class Progress : public platform::CopyObserver
{
public:
    Progress(const JoinProgress& report, std::uint64_t total) : report_(report), total_(total) {}

    bool goOn() const { return !report_ || report_(done_, total_); }

    bool copied(std::uint64_t, std::uint64_t length, std::string_view) override
    {
        return advance(length);
    }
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

QPushButton* makeButton(QWidget* form, const char* name, const QString& caption, int left)
{
    auto* button = new QPushButton(caption, form);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 328, 113, 25);
    return button;
}

} // namespace

bool JoinFiles(const std::vector<std::string>& inputs, const std::string& output,
               const JoinProgress& progress)
{
    const platform::OutputTarget target(output, platform::Links::follow);
    // Every input is looked at before the output is opened, which can cut it (an output
    // written in place). The sizes of regular files make the progress total.
    std::uint64_t total = 0;
    for (const std::string& path : inputs) {
        const struct stat input = platform::lookAtInput(path);
        refuseOutputAsInput(target, input, path);
        if (S_ISREG(input.st_mode))
            total += static_cast<std::uint64_t>(input.st_size);
    }

    platform::OutputFile out(target);
    Progress observer(progress, total);
    for (const std::string& path : inputs) {
        if (!observer.goOn())
            return false;
        platform::InputFile in(path);
        // Again at its turn: it may have changed since it was looked at.
        refuseOutputAsInput(target, in.status(), path);
        if (!out.append(in, progress ? &observer : nullptr))
            return false;
        in.close();
    }
    out.commit();
    return true;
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

TMainForm::TMainForm()
{
    setObjectName(QStringLiteral("MainForm"));
    platform::setFixedForm(this, QStringLiteral("PLAVE  リストの順番でファイルを結合"), 625, 361);
    setFont(platform::formFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));

    // Created in tab order.
    ListBox_Files = new platform::SingleSelectionList(this);
    ListBox_Files->setObjectName(QStringLiteral("ListBox_Files"));
    ListBox_Files->setGeometry(8, 8, 609, 313);
    Button1 = makeButton(this, "Button1", QStringLiteral("結合して保存"), 8);
    Button2 = makeButton(this, "Button2", QStringLiteral("PATH順にソート"), 136);
    Button3 = makeButton(this, "Button3", QStringLiteral("上に移動"), 256);
    Button4 = makeButton(this, "Button4", QStringLiteral("下に移動"), 376);
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // No file types are offered, so the dialog shows no row for them.
    for (const char* name : {"fileTypeLabel", "fileTypeCombo"})
        if (auto* row = SaveDialog1->findChild<QWidget*>(QString::fromLatin1(name)))
            row->hide();
    Button5 = makeButton(this, "Button5", QStringLiteral("削除"), 504);

    platform::bindClick(Button1, this, &TMainForm::Button1Click);
    platform::bindClick(Button2, this, &TMainForm::Button2Click);
    platform::bindClick(Button3, this, &TMainForm::Button3Click);
    platform::bindClick(Button4, this, &TMainForm::Button4Click);
    platform::bindClick(Button5, this, &TMainForm::Button5Click);
    // Keys for the commands; the list's own keys (arrows, Home, End) keep their meaning.
    platform::bindKey(this, QKeySequence::Save, Button1);
    platform::bindKey(this, QKeySequence(Qt::CTRL | Qt::Key_Up), Button3);
    platform::bindKey(this, QKeySequence(Qt::CTRL | Qt::Key_Down), Button4);
    platform::bindKey(this, QKeySequence::Delete, Button5);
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
    for (unsigned i = 0; i < count; ++i)
        appendEntry(platform::DragQueryPath(drop, i));
}

void TMainForm::Button1Click(QObject*)
{
    // The dialog keeps where a cancelled use went and what was typed there: put it back
    // as the last confirmed use left it, or as at first, in the working folder with no
    // name.
    if (savePath_.isEmpty()) {
        SaveDialog1->setDirectory(QDir::currentPath());
        if (auto* name = SaveDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->clear();
    } else {
        SaveDialog1->setDirectory(QFileInfo(savePath_).absolutePath());
        SaveDialog1->selectFile(savePath_);
    }
    if (SaveDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = SaveDialog1->selectedFiles();
    if (chosen.isEmpty())
        return;
    savePath_ = chosen.first();
    const std::string output = QFile::encodeName(savePath_).toStdString();
    if (platform::FileExists(output) && !askOverwrite())
        return;
    joinAndSave(output);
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
    auto* item = new QListWidgetItem(QFile::decodeName(bytes));
    item->setData(Qt::UserRole, bytes);
    ListBox_Files->addItem(item);
}

std::string TMainForm::entryAt(int index) const
{
    return ListBox_Files->item(index)->data(Qt::UserRole).toByteArray().toStdString();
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
    QMessageBox box(QMessageBox::NoIcon, platform::application()->title(),
                    QStringLiteral("上書きしますか?"));
    // One role for all three keeps them in this order under every desktop's layout.
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::ActionRole);
    box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(QStringLiteral("ｷｬﾝｾﾙ"), QMessageBox::ActionRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel); // closing the box counts as this button too
    box.exec();
    return box.clickedButton() == yes;
}

void TMainForm::joinAndSave(const std::string& output)
{
    std::vector<std::string> inputs;
    for (int i = 0; i < ListBox_Files->count(); ++i)
        inputs.push_back(entryAt(i));

    QProgressDialog progress(QStringLiteral("結合して保存"), QStringLiteral("ｷｬﾝｾﾙ"), 0,
                             progressSteps);
    progress.setWindowTitle(platform::application()->title());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    // An input that grows meanwhile can reach the end of the bar early; the dialog stays
    // until the join ends.
    progress.setAutoReset(false);
    // The task bar shows what the dialog shows, and nothing once the join ends.
    TaskBarProgress taskBar;
    JoinFiles(inputs, output, [&progress, &taskBar](std::uint64_t copied, std::uint64_t total) {
        const int step = ProgressStep(copied, total, progressSteps);
        progress.setRange(0, step < 0 ? 0 : progressSteps); // an empty range: a busy bar
        progress.setValue(std::max(step, 0));
        if (progress.isVisible())
            taskBar.setPercent(ProgressStep(copied, total, 100));
        // Until the modal dialog shows, input to the form waits, so that no button
        // runs in the middle of a join.
        QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
        return !progress.wasCanceled();
    });
}
