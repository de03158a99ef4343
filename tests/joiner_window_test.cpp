// SPDX-License-Identifier: GPL-3.0-or-later
// PLAVE's window on Qt's offscreen platform: its layout, keys and screen readers, the
// list and its commands, the save dialog and its questions, a join's progress and
// failures, and split sets and their checksums as the window shows them.
#include "JoinerWindow.h"

#include "joiner/ChecksumNotification.h"
#include "platform/Drop.h"
#include "platform/SysCalls.h"

#include <QAccessible>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// The window is fixed at 625 by 361: minimum and maximum sizes are equal, and no maximize button
// is offered. Every control uses a 12-pixel font.
TEST_F(JoinerWindow, Layout)
{
    EXPECT_EQ(form().objectName(), "MainForm");
    EXPECT_EQ(form().windowTitle(), "PLAVE  リストの順番でファイルを結合");
    EXPECT_EQ(form().size(), QSize(625, 361));
    EXPECT_EQ(form().minimumSize(), form().maximumSize());
    const Qt::WindowFlags flags = form().windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form().font().families().value(0), "ＭＳ Ｐゴシック");
    EXPECT_EQ(form().font().pixelSize(), 12);

    // Each control's object name, geometry and caption. The list's caption is empty because only
    // push buttons' texts are compared.
    struct Control
    {
        QWidget* widget;
        const char* name;
        QRect geometry;
        QString caption;
    } controls[] = {
        {form().ListBox_Files, "ListBox_Files", {8, 8, 609, 313}, {}},
        {form().Button1, "Button1", {8, 328, 113, 25}, "結合して保存"},
        {form().Button2, "Button2", {136, 328, 113, 25}, "PATH順にソート"},
        {form().Button3, "Button3", {256, 328, 113, 25}, "上に移動"},
        {form().Button4, "Button4", {376, 328, 113, 25}, "下に移動"},
        {form().Button5, "Button5", {504, 328, 113, 25}, "削除"},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->objectName(), c.name);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
        EXPECT_EQ(c.widget->font().pixelSize(), 12);
        EXPECT_TRUE(c.widget->isEnabled());
        // qobject_cast gives null for the list widget, so only the five buttons have their
        // captions checked.
        if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
            EXPECT_EQ(button->text(), c.caption);
        }
    }
    EXPECT_EQ(form().ListBox_Files->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(form().ListBox_Files->isSortingEnabled());
    EXPECT_EQ(form().ListBox_Files->count(), 0);

    // SaveDialog1 is Qt's own dialog, not the native one, so tests can reach its child widgets. It
    // asks nothing about overwriting, because the window asks its own question, as
    // OverwriteQuestion shows. No default suffix is added to a typed name.
    QFileDialog* dialog = form().SaveDialog1;
    EXPECT_EQ(dialog->objectName(), "SaveDialog1");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
}

TEST_F(JoinerWindow, TabMovesFromTheListThroughTheButtons)
{
    form().show();
    form().activateWindow();
    // The window must be active, or Tab key clicks would not move focus between its widgets.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    form().ListBox_Files->setFocus();
    std::vector<QWidget*> order{form().ListBox_Files};
    // Five Tabs from the list must visit the five buttons in their left-to-right order, each focus
    // widget being recorded.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{form().ListBox_Files, form().Button1, form().Button2,
                                            form().Button3, form().Button4, form().Button5}));
}

TEST_F(JoinerWindow, DropsAppendInDropOrderAndKeepTheSelection)
{
    // Drops append in the order given and keep duplicates. A folder's path is listed as it is.
    drop({"/w/one", "/w/two"});
    select(1);
    // Row 1 was selected before this drop, and appending must not move the selection.
    drop({"/w/three", "/w/one", "/w/folder"});
    EXPECT_EQ(entries(), (Entries{"/w/one", "/w/two", "/w/three", "/w/one", "/w/folder"}));
    EXPECT_EQ(selected(), 1);

    // Onto the list itself, as a file manager drops.
    dropFiles(form().ListBox_Files, {QStringLiteral("/w/four")});
    // Paths are taken whole, however long.
    const std::string longPath = "/w/" + std::string(300, 'x');
    // A 303-character path is listed whole, not cut to any fixed buffer length.
    drop({longPath});
    EXPECT_EQ(entries(), (Entries{"/w/one", "/w/two", "/w/three", "/w/one", "/w/folder", "/w/four",
                                  longPath}));
    EXPECT_EQ(selected(), 1);
}

TEST_F(JoinerWindow, HookActsOnDropsAndNeverMarksAMessageHandled)
{
    bool anyHandled = false;
    int drops = 0;
    // The hook passes each message to AppMessage and records whether any was marked handled. It
    // also counts the drop messages among them.
    platform::application()->setOnMessage([&](platform::TMsg& msg, bool& handled) {
        form().AppMessage(msg, handled);
        anyHandled = anyHandled || handled;
        drops += msg.message == platform::WM_DROPFILES;
    });
    form().show();
    drop({"/w/a"});
    // Sort's click sends messages through the hook too, and none of them may be counted as a drop.
    QTest::mouseClick(form().Button2, Qt::LeftButton);

    // A mouse-move message built by hand must also be left unhandled.
    platform::TMsg other{&form(), platform::qtEventMessage(QEvent::MouseMove), 1};
    bool handled = false;
    form().AppMessage(other, handled);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(anyHandled);
    // Exactly one drop message: the one drop. The list holds its single entry.
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(entries(), (Entries{"/w/a"}));
}

TEST_F(JoinerWindow, MoveAndDeleteSelected)
{
    form().show();
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    // A row's trigger: a click on a button, or the key that does what it does, pressed
    // in the list.
    using Trigger = std::function<void()>;
    // click and press build triggers, so each case can choose a button or the key that stands for
    // it.
    const auto click = [](QPushButton* button) -> Trigger {
        return [button] {
            button->click();
        };
    };
    // press gives the list focus first, so the key is pressed in the list as the comment above
    // requires.
    const auto press = [this](QKeyCombination key) -> Trigger {
        return [this, key] {
            form().ListBox_Files->setFocus();
            QTest::keyClick(form().ListBox_Files, key.key(), key.keyboardModifiers());
        };
    };
    QPushButton* const up = form().Button3;
    QPushButton* const down = form().Button4;
    QPushButton* const del = form().Button5;
    const Entries abc{"a", "b", "c"};
    // before and selection set up the list (-1: no row selected). after and selectionAfter are
    // what the trigger must leave.
    struct Case
    {
        const char* what;
        Trigger trigger;
        Entries before;
        int selection;
        Entries after;
        // After a delete the selection is -1: no row is selected, even when neighbours remain.
        int selectionAfter;
    } cases[] = {
        {"up", click(up), abc, 2, {"a", "c", "b"}, 1},
        {"Ctrl+Up moves up", press(Qt::CTRL | Qt::Key_Up), abc, 2, {"a", "c", "b"}, 1},
        {"up", click(up), abc, 0, abc, 0},
        {"Ctrl+Up at the top", press(Qt::CTRL | Qt::Key_Up), abc, 0, abc, 0},
        {"up", click(up), abc, -1, abc, -1},
        {"up", click(up), {"a"}, 0, {"a"}, 0},
        {"up", click(up), {}, -1, {}, -1},
        {"down", click(down), abc, 0, {"b", "a", "c"}, 1},
        {"Ctrl+Down moves down", press(Qt::CTRL | Qt::Key_Down), abc, 0, {"b", "a", "c"}, 1},
        {"down", click(down), abc, 2, abc, 2},
        {"Ctrl+Down at the bottom", press(Qt::CTRL | Qt::Key_Down), abc, 2, abc, 2},
        {"down", click(down), abc, -1, abc, -1},
        {"down", click(down), {"a"}, 0, {"a"}, 0},
        {"delete", click(del), abc, 1, {"a", "c"}, -1},
        {"Delete deletes", press(Qt::Key_Delete), abc, 1, {"a", "c"}, -1},
        {"delete", click(del), abc, -1, abc, -1},
        {"Delete with nothing selected", press(Qt::Key_Delete), abc, -1, abc, -1},
        {"delete", click(del), {"a"}, 0, {}, -1},
        {"delete", click(del), {}, -1, {}, -1},
        // The list's own keys, which no button has.
        {"Down selects the next", press(Qt::Key_Down), abc, 1, abc, 2},
        {"Up selects the one before", press(Qt::Key_Up), abc, 1, abc, 0},
        {"Home selects the first", press(Qt::Key_Home), abc, 2, abc, 0},
        {"End selects the last", press(Qt::Key_End), abc, 0, abc, 2},
    };
    // Each case clears the list and refills it by a drop, so no entry or selection carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + testing::PrintToString(c.before) + " at " +
                     std::to_string(c.selection));
        form().ListBox_Files->clear();
        drop(c.before);
        select(c.selection);
        // MessageBoxes records every box shown while it lives. Moves and deletes, even at an edge
        // or with nothing selected, must show none.
        MessageBoxes boxes;
        c.trigger();
        EXPECT_EQ(entries(), c.after);
        EXPECT_EQ(selected(), c.selectionAfter);
        EXPECT_TRUE(boxes.seen.empty());
    }
}

TEST_F(JoinerWindow, TheUserCannotEmptyTheSelectionOnlyDeleteDoes)
{
    // The gestures that, in a list allowing more than one selected row, could unselect the only
    // selected row.
    enum Gesture { click, ctrlClick, ctrlSpace, clickBelowTheEntries };
    struct Case
    {
        const char* what;
        // The row each gesture aims at. For clickBelowTheEntries it supplies only the x position.
        std::vector<std::pair<Gesture, int>> gestures; // with the entry they aim at
        int selected;
    } cases[] = {
        {"click", {{click, 1}}, 1},
        {"click twice", {{click, 1}, {click, 1}}, 1},
        {"Ctrl+click on the selected entry", {{click, 1}, {ctrlClick, 1}}, 1},
        {"Ctrl+click on another entry", {{click, 1}, {ctrlClick, 2}}, 2},
        {"Ctrl+click alone", {{ctrlClick, 0}, {ctrlClick, 0}}, 0},
        {"Ctrl+Space", {{click, 1}, {ctrlSpace, 1}}, 1},
        {"a click below the entries", {{click, 2}, {clickBelowTheEntries, 0}}, 2},
    };
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    QWidget* viewport = form().ListBox_Files->viewport();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form().ListBox_Files->clear();
        drop({"a", "b", "c"});
        for (const auto& [gesture, entry] : c.gestures) {
            // The centre of the aimed row's rectangle, in viewport coordinates, where mouse clicks
            // land.
            const QPoint at =
                form().ListBox_Files->visualItemRect(form().ListBox_Files->item(entry)).center();
            switch (gesture) {
            case click:
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
                break;
            case ctrlClick:
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at);
                break;
            case ctrlSpace:
                QTest::keyClick(form().ListBox_Files, Qt::Key_Space, Qt::ControlModifier);
                break;
            case clickBelowTheEntries:
                // Two pixels above the viewport's bottom lies below the three rows, on empty
                // space. A click there must not clear the selection.
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(at.x(), viewport->height() - 2));
                break;
            }
        }
        EXPECT_EQ(selected(), c.selected);
        // currentRow must agree with the selection, since the commands act on one row and the user
        // sees the other.
        EXPECT_EQ(form().ListBox_Files->currentRow(), c.selected);
        // The commands act on the entry that looks selected.
        form().Button5->click();
        Entries left{"a", "b", "c"};
        left.erase(left.begin() + c.selected);
        EXPECT_EQ(entries(), left);
        EXPECT_EQ(selected(), -1);
    }
}

// Sort keeps the selected row number, not the entry. In the third case row 0 held "/w/c.bin"
// before and holds "/w/a.bin" after.
TEST_F(JoinerWindow, SortIgnoresLetterCaseAndKeepsTheSelectedIndex)
{
    struct Case
    {
        Entries before;
        int selection;
        Entries after;
    } cases[] = {
        {{"/w/b.bin", "/w/A.bin", "/w/c.bin"}, -1, {"/w/A.bin", "/w/b.bin", "/w/c.bin"}},
        {{"/w/disk.img.10", "/w/disk.img.2", "/w/disk.img.1"},
         1,
         {"/w/disk.img.1", "/w/disk.img.2", "/w/disk.img.10"}},
        {{"/w/c.bin", "/w/a.bin"}, 0, {"/w/a.bin", "/w/c.bin"}},
        {{"/w/B", "/w/a/x", "/w/C"}, 2, {"/w/a/x", "/w/B", "/w/C"}},
        {{}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before));
        form().ListBox_Files->clear();
        drop(c.before);
        select(c.selection);
        // Button2 is "Sort by Path". The result must match PathOrder's case-insensitive,
        // number-aware order.
        form().Button2->click();
        EXPECT_EQ(entries(), c.after);
        EXPECT_EQ(selected(), c.selection);
    }
}

TEST_F(JoinerWindow, KeysDoWhatTheButtonsDo)
{
    writeFile(dir.file("a"), "abc");
    form().show();
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    // Ctrl+S joins and saves, from the list or a button, with the same failure report.
    form().ListBox_Files->setFocus();
    drop({dir.file("a"), dir.file("a")});
    // answerSaveDialog arranges for the next save dialog to be answered with this path.
    answerSaveDialog(dir.file("out"));
    QTest::keyClick(form().ListBox_Files, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readFile(dir.file("out")), "abcabc");
    // The list is now a, a and a missing file, so the second Ctrl+S must fail after the overwrite
    // question.
    drop({dir.file("missing")});
    // The offscreen platform gives the window no focus back when the dialog closes, and
    // may still make the hidden dialog the active window after a while.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        form().activateWindow();
        return QApplication::activeWindow() == &form() &&
               QGuiApplication::focusWindow() == form().windowHandle();
    }));
    form().Button4->setFocus();
    answerSaveDialog(dir.file("out"));
    // The overwrite question, which has no icon, is answered Yes by its default button. Any other
    // box, such as the failure report, is closed.
    MessageBoxes boxes([](QMessageBox* b) {
        if (b->icon() == QMessageBox::NoIcon)
            b->defaultButton()->click(); // the overwrite question: Yes
        else
            b->close();
    });
    QTest::keyClick(form().Button4, Qt::Key_S, Qt::ControlModifier);
    // Two boxes: the question for the existing "out", then the report of the missing input.
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].title, "PLAVE");
    EXPECT_EQ(boxes.seen[1].text, "ﾌｧｲﾙが見つかりません.");
    // "out" keeps the first join's "abcabc", since the failed join left it as it was.
    EXPECT_EQ(describeTree(dir.path()), (Tree{{"a", "abc"}, {"out", "abcabc"}}));
}

TEST_F(JoinerWindow, SortKeepsTheScrollPosition)
{
    Entries paths;
    // One hundred paths in descending order, so the sort reverses them and row 50 ends up holding
    // "/w/1050".
    for (int i = 99; i >= 0; --i)
        paths.push_back("/w/" + std::to_string(1000 + i));
    drop(paths);
    form().show();
    QApplication::processEvents();
    select(50);
    QScrollBar* bar = form().ListBox_Files->verticalScrollBar();
    // The list must scroll further than 40, or keeping the position at 40 would prove nothing.
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);
    form().Button2->click();
    QApplication::processEvents();
    // Sorting leaves the scroll bar where it was, and the selection stays at row 50.
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(selected(), 50);
    EXPECT_EQ(entries()[50], "/w/1050");
}

TEST_F(JoinerWindow, JoinWritesTheListedFilesAndAsksNothingForANewName)
{
    writeFile(dir.file("three"), "abc");
    writeFile(dir.file("empty"), "");
    // A name that is not valid UTF-8 still reaches the file as its bytes.
    const std::string sjis = dir.file("\x82\xa0.bin");
    writeFile(sjis, "12345");
    drop({dir.file("three"), dir.file("empty"), sjis});
    select(1);
    // No box is expected: "out.bin" does not exist yet, so there is no overwrite question.
    MessageBoxes boxes;
    joinInto(dir.file("out.bin"));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(readFile(dir.file("out.bin")), "abc12345");
    // The join changes neither the list nor the selected row 1.
    EXPECT_EQ(entries().size(), 3u);
    EXPECT_EQ(selected(), 1);
}

TEST_F(JoinerWindow, ADroppedNameThatIsNotUtf8IsListedAndJoinedByItsBytes)
{
    writeFile(dir.file("a"), "abc");
    const std::string odd = dir.file("part\xFF\xFE.bin");
    writeFile(odd, std::string("\xFF\xFE\0", 3));
    // As a file manager sends it; a URL of another machine is no local file.
    EXPECT_TRUE(dropUriList(form().ListBox_Files, fileUrl(dir.file("a")) + "\r\n" + fileUrl(odd) +
                                                      "\r\n" + fileUrl(odd, "otherhost") + "\r\n"));
    // Two entries. The URL naming another host is not taken as a local file.
    ASSERT_EQ(entries().size(), 2u);
    // The listed text shows each undecodable byte as a replacement character. The join below still
    // opens the file by its original bytes.
    EXPECT_EQ(form().ListBox_Files->item(1)->text(),
              QString::fromStdString(dir.file("part")) + QChar(QChar::ReplacementCharacter) +
                  QChar(QChar::ReplacementCharacter) + ".bin");
    MessageBoxes boxes;
    joinInto(dir.file("out"));
    EXPECT_TRUE(boxes.seen.empty());
    // The explicit length of 6 keeps the trailing NUL of the second input's content.
    EXPECT_EQ(readFile(dir.file("out")), std::string("abc\xFF\xFE\0", 6));
    EXPECT_EQ(listFolder(dir.path()), (Names{"a", "part\xFF\xFE.bin", "out"}));
}

TEST_F(JoinerWindow, CancelledSaveDialogDoesNothing)
{
    writeFile(dir.file("a"), "abc");
    drop({dir.file("a")});
    const Names before = listFolder(dir.path());
    MessageBoxes boxes;
    // An empty answer cancels the save dialog. Nothing is asked, and no file is made.
    joinInto("");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(listFolder(dir.path()), before);
}

TEST_F(JoinerWindow, OverwriteQuestion)
{
    // Each answer: its name, how the box is answered, and whether it counts as Yes. Enter takes
    // the default button, Yes. Esc takes the escape button, Cancel. Closing the box acts as
    // Cancel.
    const BoxAnswer cases[] = {
        {"Yes", [](QMessageBox* b) { clickButton(b, "はい(&Y)"); }, true},
        {"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, true},
        {"No", [](QMessageBox* b) { clickButton(b, "いいえ(&N)"); }, false},
        {"Cancel", [](QMessageBox* b) { clickButton(b, "ｷｬﾝｾﾙ"); }, false},
        {"Esc", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        {"close box", [](QMessageBox* b) { b->close(); }, false},
    };
    writeFile(dir.file("a"), "abc");
    drop({dir.file("a"), dir.file("a")});
    for (const BoxAnswer& c : cases) {
        SCOPED_TRACE(c.what);
        // "out" is reset to "old" each round, so only a Yes turns it into "abcabc".
        writeFile(dir.file("out"), "old");
        MessageBoxes boxes(c.answer);
        joinInto(dir.file("out"));
        ASSERT_EQ(boxes.seen.size(), 1u);
        const MessageBoxes::Seen& question = boxes.seen[0];
        EXPECT_EQ(question.title, "PLAVE");
        EXPECT_EQ(question.text, "上書きしますか?");
        EXPECT_EQ(question.icon, QMessageBox::NoIcon);
        EXPECT_EQ(question.buttons, (QStringList{"はい(&Y)", "いいえ(&N)", "ｷｬﾝｾﾙ"}));
        EXPECT_EQ(question.defaultButton, "はい(&Y)");
        EXPECT_EQ(question.escapeButton, "ｷｬﾝｾﾙ");
        EXPECT_EQ(readFile(dir.file("out")), c.yes ? "abcabc" : "old");
        // Whatever the answer, no other file appears beside "a" and "out".
        EXPECT_EQ(listFolder(dir.path()), (Names{"a", "out"}));
    }
}

TEST_F(JoinerWindow, EmptyListGivesAnEmptyOutput)
{
    writeFile(dir.file("existing"), "old");
    MessageBoxes yes([](QMessageBox* b) { b->defaultButton()->click(); });
    // With an empty list the join still writes: "new" is made empty without a question.
    joinInto(dir.file("new"));
    joinInto(dir.file("existing"));
    // One question only, for "existing". It is answered Yes, and that file is then emptied.
    EXPECT_EQ(yes.seen.size(), 1u);
    EXPECT_EQ(readFile(dir.file("new")), "");
    EXPECT_EQ(readFile(dir.file("existing")), "");
}

TEST_F(JoinerWindow, SaveDialogStartsAtThePathConfirmedLast)
{
    writeFile(dir.file("a"), "abc");
    drop({dir.file("a")});
    MessageBoxes yes([](QMessageBox* b) { b->defaultButton()->click(); });
    // Each round: the name chosen (empty: cancel) and the path the dialog offered.
    const std::pair<std::string, std::string> rounds[] = {
        {dir.file("first"), ""},
        {"", dir.file("first")},
        {dir.file("second"), dir.file("first")},
        {"", dir.file("second")},
    };
    // The first offer is empty. A cancelled round changes nothing, so the next dialog still offers
    // the path confirmed last.
    for (const auto& [chosen, expected] : rounds) {
        SCOPED_TRACE(chosen);
        FileDialogSeen seen;
        answerSaveDialog(chosen, &seen);
        form().Button1->click();
        EXPECT_EQ(seen.offered.toStdString(), expected);
    }
    EXPECT_TRUE(yes.seen.empty());
}

TEST_F(JoinerWindow, ACancelledSaveDialogLeavesTheNextAsTheLastConfirmedUseLeftIt)
{
    writeFile(dir.file("a"), "abc");
    ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    drop({dir.file("a")});
    const QString folder = QString::fromStdString(dir.path());
    const QString elsewhere = QString::fromStdString(dir.file("elsewhere"));
    // Each round: what the dialog offers (folder, name), then where the user goes, what
    // is typed, and whether it is confirmed.
    struct Round
    {
        QString offeredFolder, offeredName;
        QString folder, name;
        bool confirmed;
    } rounds[] = {
        {QDir::currentPath(), "", elsewhere, "typed", false},
        {QDir::currentPath(), "", folder, "first", true},
        {folder, "first", elsewhere, "other", false},
        {folder, "first", elsewhere, "second", true},
        {elsewhere, "second", folder, "", false},
        {elsewhere, "second", elsewhere, "second", false},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE((r.folder + "/" + r.name).toStdString());
        QString offeredFolder, offeredName;
        bool typeRowShown = true;
        // whenModal runs the lambda on the next modal widget. Anything that is not a save dialog
        // with a name field is closed, so the test cannot block on it.
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!dialog || !name) {
                modal->close();
                return;
            }
            offeredFolder = dialog->directory().absolutePath();
            offeredName = name->text();
            // typeRowShown becomes true if any visible combo box offers a "*" pattern, or if the
            // type label or type combo is visible. The save dialog must show no file-type row.
            typeRowShown = false;
            for (const QComboBox* box : modal->findChildren<QComboBox*>())
                typeRowShown = typeRowShown ||
                               (box->isVisible() && box->findText("*", Qt::MatchContains) >= 0);
            for (const char* row : {"fileTypeLabel", "fileTypeCombo"})
                typeRowShown = typeRowShown || modal->findChild<QWidget*>(row)->isVisible();
            dialog->setDirectory(r.folder);
            name->setText(r.name);
            if (r.confirmed)
                static_cast<QDialog*>(dialog)->accept();
            else
                dialog->reject();
        });
        MessageBoxes boxes;
        form().Button1->click();
        EXPECT_EQ(offeredFolder.toStdString(), r.offeredFolder.toStdString());
        EXPECT_EQ(offeredName.toStdString(), r.offeredName.toStdString());
        EXPECT_FALSE(typeRowShown);
        EXPECT_TRUE(boxes.seen.empty());
    }
    // Only the two confirmed rounds wrote files, each in the folder chosen at the time.
    EXPECT_EQ(readFile(dir.file("first")), "abc");
    EXPECT_EQ(readFile(dir.file("elsewhere/second")), "abc");
    EXPECT_EQ(listFolder(dir.path()), (Names{"a", "elsewhere", "first"}));
    EXPECT_EQ(listFolder(dir.file("elsewhere")), (Names{"second"}));
}

TEST_F(JoinerWindow, FailureIsReportedOnceAndLeavesListAndOutput)
{
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("out"), "old");
    // The bad input and the report expected for it, with a full stop, as the window shows it.
    // dir.path() makes the folder itself an input.
    struct Case
    {
        std::string bad;
        QString report;
    } cases[] = {
        {dir.file("missing"), "ﾌｧｲﾙが見つかりません."},
        {dir.file("out"), "I/O ｴﾗｰ (32)."},
        {dir.path(), "ﾌｧｲﾙへのｱｸｾｽが拒否されました."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        form().ListBox_Files->clear();
        drop({dir.file("a"), c.bad, dir.file("a")});
        select(2);
        MessageBoxes boxes([](QMessageBox* b) {
            if (b->icon() == QMessageBox::NoIcon)
                b->defaultButton()->click(); // the overwrite question: Yes
            else
                b->close();
        });
        joinInto(dir.file("out"));
        // Two boxes: the overwrite question, then the critical failure report.
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[1].title, "PLAVE");
        EXPECT_EQ(boxes.seen[1].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.seen[1].text, c.report);
        // After a failure the list and the selected row 2 are as they were before the join.
        EXPECT_EQ(entries(), (Entries{dir.file("a"), c.bad, dir.file("a")}));
        EXPECT_EQ(selected(), 2);
        EXPECT_EQ(readFile(dir.file("out")), "old");
        EXPECT_EQ(listFolder(dir.path()), (Names{"a", "out"}));
    }
}

TEST_F(JoinerWindow, LongJoinShowsProgressAndCancelStopsItSilently)
{
    writeFile(dir.file("a"), pattern(2000, 4));
    writeFile(dir.file("out"), "old");
    drop({dir.file("a")});
    // Every platform::sys replacement in this test ends when restore goes out of scope.
    platform::SysCallsOverride restore;
    // A slow disk: ten bytes every 10 ms, two seconds in all.
    platform::sys.copyFileRange = [](int in, off_t* inAt, int out, off_t* outAt, size_t,
                                     unsigned flags) -> ssize_t {
        ::usleep(10000);
        // Ten bytes per call with a 10 ms sleep: 2000 bytes need 200 calls, about two seconds,
        // long enough for a progress dialog to appear and be cancelled.
        return ::copy_file_range(in, inAt, out, outAt, 10, flags);
    };
    // A shared_ptr, because the lambdas are copied into MessageBoxes and whenModal, and each copy
    // must write to the same string.
    auto progressTitle = std::make_shared<QString>();
    // The overwrite question arms whenModal for the next modal, the progress dialog, before
    // answering Yes. The Cancel click therefore lands as soon as the join shows its progress. Any
    // other box is closed.
    MessageBoxes boxes([progressTitle](QMessageBox* b) {
        if (b->icon() != QMessageBox::NoIcon) {
            b->close();
            return;
        }
        whenModal([progressTitle](QWidget* modal) {
            if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
                *progressTitle = progress->windowTitle();
                progress->findChild<QPushButton*>()->click();
            }
        });
        b->defaultButton()->click();
    });
    joinInto(dir.file("out"));
    EXPECT_EQ(*progressTitle, "PLAVE");
    // The cancel reports nothing: the question is the only box.
    EXPECT_EQ(boxes.seen.size(), 1u); // the question only
    EXPECT_EQ(readFile(dir.file("out")), "old");
    EXPECT_EQ(listFolder(dir.path()), (Names{"a", "out"}));
}

TEST_F(JoinerWindow, ProgressWithoutAKnownTotalIsABusyBar)
{
    // Sizes known ahead give a bar that fills; a /proc file reports size 0 and a block
    // device its size nowhere, so the bar only shows that work goes on.
    writeFile(dir.file("a"), pattern(2000, 4));
    // Each input with the progress maximum expected for it. It is 100 for a file whose size is
    // known. It is 0 for /proc/version, which reports size 0, and a QProgressDialog with maximum 0
    // shows a busy bar.
    const std::pair<std::string, int> cases[] = {{dir.file("a"), 100}, {"/proc/version", 0}};
    for (const auto& [input, maximum] : cases) {
        SCOPED_TRACE(input);
        form().ListBox_Files->clear();
        drop({input});
        platform::SysCallsOverride restore;
        // A slow disk, through the buffer: two bytes every 10 ms.
        failCall(platform::sys.copyFileRange, EXDEV, 1, everyTime);
        platform::sys.read = [](int fd, void* buffer, size_t count) -> ssize_t {
            ::usleep(10000);
            return ::read(fd, buffer, std::min<size_t>(count, 2));
        };
        int seenMaximum = -1;
        QTimer poll;
        // Every 5 ms the poll looks for a progress dialog, records its maximum and cancels it.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* progress =
                    qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
                seenMaximum = progress->maximum();
                progress->findChild<QPushButton*>()->click();
            }
        });
        poll.start(5);
        MessageBoxes boxes;
        joinInto(dir.file("out"));
        EXPECT_EQ(seenMaximum, maximum);
        // The streamed text is built only when the assertion fails, and a box was seen in that
        // case.
        EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text.toStdString();
        // After the cancel no "out" exists, and the folder holds only "a".
        EXPECT_EQ(listFolder(dir.path()), (Names{"a"}));
    }
}

TEST_F(JoinerWindow, TheProgressMovesByWholePercentsAndIsNamedForScreenReaders)
{
    // 400 copies of five bytes: a bar of finer steps would change 400 times.
    const std::string bytes = pattern(2000, 8);
    writeFile(dir.file("a"), bytes);
    drop({dir.file("a")});
    platform::SysCallsOverride restore;
    slowCopy();
    std::vector<int> values;
    QString name;
    QTimer poll;
    // The first progress bar found is hooked once. Its accessible name and current value are
    // recorded, then valueChanged feeds later values. A non-null name stops further hooking.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(window);
            auto* bar = progress ? progress->findChild<QProgressBar*>() : nullptr;
            if (!bar || !name.isNull())
                continue;
            name = accessibleText(bar);
            values.push_back(bar->value());
            QObject::connect(bar, &QProgressBar::valueChanged,
                             [&values](int value) { values.push_back(value); });
        }
    });
    // An interval of 0 runs the poll whenever the event loop is idle, so the dialog is caught
    // early.
    poll.start(0);
    MessageBoxes boxes;
    joinInto(dir.file("out"));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(readFile(dir.file("out")) == bytes);
    EXPECT_EQ(name, "結合して保存");
    ASSERT_FALSE(values.empty()) << "no progress dialog";
    // At most 101 recorded values, 0 to 100 in whole percents, although the copy takes 400 steps.
    EXPECT_LE(values.size(), 101u);
    // The values are sorted and no two neighbours are equal, so every change moves the bar
    // forward.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << testing::PrintToString(values);
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end())
        << testing::PrintToString(values);
    EXPECT_EQ(values.back(), 100);
}

TEST_F(JoinerWindow, TheExistenceTestLooksAtTheNameAndAFailureToLookAsksNothing)
{
    writeFile(dir.file("a"), "abc");
    drop({dir.file("a")});
    ASSERT_EQ(::symlink("missing", dir.file("dangling").c_str()), 0);
    writeFile(dir.file("out"), "old");
    const Tree before = describeTree(dir.path());
    struct Case
    {
        const char* what;
        std::string output;
        // The error injected into lstat; 0 leaves lstat working.
        int lstatError; // 0: the look works
        QStringList boxes;
    } cases[] = {
        {"a dangling link is a name that exists",
         dir.file("dangling"),
         0,
         {"上書きしますか?", "ﾌｧｲﾙが見つかりません."}},
        {"the look at an existing file fails", dir.file("out"), EIO, {"I/O ｴﾗｰ (5)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::SysCallsOverride restore;
        // When lstat fails with EIO, the window reports the failure and asks nothing, not even the
        // overwrite question.
        if (c.lstatError)
            failCall(platform::sys.lstat, c.lstatError);
        MessageBoxes boxes([](QMessageBox* b) {
            if (b->icon() == QMessageBox::NoIcon)
                b->defaultButton()->click(); // the overwrite question: Yes
            else
                b->close();
        });
        // A dangling link exists as a name, so the overwrite question is asked; the join that
        // follows fails with not found. In both cases the tree stays as it was.
        joinInto(c.output);
        QStringList texts;
        for (const auto& box : boxes.seen)
            texts << box.text;
        EXPECT_EQ(texts, c.boxes);
        EXPECT_EQ(describeTree(dir.path()), before);
    }
}

// ---- Split sets in the window ---------------------------------------------------------

TEST_F(JoinerWindow, AFirstPartDroppedAloneListsItsSet)
{
    // x.2024 is no part: a year, far beyond the parts.
    for (const char* name : {"x.001", "x.002", "x.003", "x.2024", "y.001", "notes.txt"})
        writeFile(dir.file(name), name);
    // Dropping must only read. No file in the folder changes across the cases.
    const Tree before = describeTree(dir.path());
    struct Case
    {
        const char* what;
        QStringList dropped;
        Entries listed;
        // With unreadable set, opendir fails with EACCES, so the folder cannot be searched for the
        // rest of the set. Only the dropped part is listed, and no box is shown.
        bool unreadable = false;
    } cases[] = {
        {"a first part", {"x.001"}, {"x.001", "x.002", "x.003"}},
        {"another part", {"x.002"}, {"x.002"}},
        {"a first part alone", {"y.001"}, {"y.001"}},
        {"two files", {"x.001", "x.003"}, {"x.001", "x.003"}},
        {"a folder that cannot be read", {"x.001"}, {"x.001"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form().ListBox_Files->clear();
        platform::SysCallsOverride restore;
        if (c.unreadable)
            failCall(platform::sys.opendir, EACCES);
        // Cases: a dropped first part alone brings in x.002 and x.003 but not x.2024. Any other
        // single part, or two files, is listed as dropped.
        QStringList paths;
        for (const QString& name : c.dropped)
            paths << QString::fromStdString(dir.file(name.toStdString()));
        MessageBoxes boxes;
        dropFiles(form().ListBox_Files, paths);
        Entries expected;
        for (const std::string& name : c.listed)
            expected.push_back(dir.file(name));
        EXPECT_EQ(entries(), expected);
        EXPECT_TRUE(boxes.seen.empty());
    }
    EXPECT_EQ(describeTree(dir.path()), before);
}

TEST_F(JoinerWindow, ASplitSetThatLacksAPartIsAskedAboutBeforeTheSaveDialog)
{
    const std::string part = pattern(1024, 3);
    writeFile(dir.file("v.001"), part);
    writeFile(dir.file("v.003"), part);
    writeFile(dir.file("v.004"), "tail");
    drop({dir.file("v.001"), dir.file("v.003"), dir.file("v.004")});
    // The question names each finding on its own line, then asks whether to join anyway.
    const std::string question = "分割ﾌｧｲﾙに問題があります:\nv.002 がありません\n結合しますか?";
    // No is both the default and the escape button, so Enter, Esc and the close box all decline
    // the join.
    const BoxAnswer cases[] = {
        {"No", [](QMessageBox* b) { clickButton(b, "いいえ(&N)"); }, false},
        {"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, false},
        {"Esc", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        {"close box", [](QMessageBox* b) { b->close(); }, false},
        {"Yes", [](QMessageBox* b) { clickButton(b, "はい(&Y)"); }, true},
    };
    for (const BoxAnswer& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(dir.file("out").c_str());
        MessageBoxes boxes(c.answer);
        bool dialogShown = false;
        // If the save dialog appears, it gets "out" and is accepted. Any other modal is closed.
        whenModal([&](QWidget* modal) {
            dialogShown = qobject_cast<QFileDialog*>(modal) != nullptr;
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!dialogShown || !name) {
                modal->close();
                return;
            }
            name->setText(QString::fromStdString(dir.file("out")));
            static_cast<QDialog*>(modal)->accept();
        });
        form().Button1->click();
        // When declined, no save dialog came, and the handler set up above is still waiting. It is
        // cancelled so that it cannot catch a later round's modal.
        if (!c.yes)
            cancelPendingModals();
        ASSERT_EQ(boxes.seen.size(), 1u);
        const MessageBoxes::Seen& box = boxes.seen[0];
        EXPECT_EQ(box.title, "PLAVE");
        EXPECT_EQ(box.text.toStdString(), question);
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(box.buttons, (QStringList{"はい(&Y)", "いいえ(&N)"}));
        EXPECT_EQ(box.defaultButton, "いいえ(&N)");
        EXPECT_EQ(box.escapeButton, "いいえ(&N)");
        EXPECT_EQ(dialogShown, c.yes);
        // readFile gives "(missing)" for an absent file. On Yes the join goes on past the gap,
        // giving v.001, v.003 and v.004.
        EXPECT_EQ(readFile(dir.file("out")), c.yes ? part + part + "tail" : "(missing)");
    }
}

TEST_F(JoinerWindow, AQuestionOfManyFindingsFitsOnTheScreen)
{
    // Thirty parts missing between the two listed, then hundreds.
    for (const int last : {32, 700}) {
        SCOPED_TRACE(last);
        // Three-digit part names: 32 becomes "v.032" by inserting one '0'; 700 stays "v.700".
        const std::string lastPart = "v." + std::to_string(last).insert(0, last < 100, '0');
        writeFile(dir.file("v.001"), "a");
        writeFile(dir.file(lastPart), "b");
        form().ListBox_Files->clear();
        drop({dir.file("v.001"), dir.file(lastPart)});
        QString expected = QStringLiteral("分割ﾌｧｲﾙに問題があります:");
        // Only v.002 to v.021 are named; the rest are counted. For 32 the missing parts are 2 to
        // 31, thirty, so ten more; for 700, 678 more.
        for (int n = 2; n <= 21; ++n)
            expected += QStringLiteral("\nv.%1 がありません").arg(n, 3, 10, QLatin1Char('0'));
        expected += QStringLiteral("\nほか %1 件\n結合しますか?").arg(last - 2 - 20);
        int height = 0;
        bool buttonsInside = false;
        MessageBoxes boxes([&](QMessageBox* b) {
            // The box's frame must be at most 1024 pixels high, and every button's bottom edge
            // must lie within the box.
            height = b->frameGeometry().height();
            buttonsInside = true;
            for (QAbstractButton* button : b->buttons())
                buttonsInside = buttonsInside &&
                                button->mapTo(b, QPoint(0, button->height())).y() <= b->height();
            clickButton(b, "いいえ(&N)");
        });
        form().Button1->click();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, expected);
        EXPECT_GT(height, 0);
        EXPECT_LE(height, 1024);
        EXPECT_TRUE(buttonsInside);
        // The question is declined, so no output is written. v.001 is rewritten and the last part
        // is removed each round.
        EXPECT_EQ(listFolder(dir.path()), (Names{"v.001", lastPart}));
        ::unlink(dir.file(lastPart).c_str());
    }
}

TEST_F(JoinerWindow, TheSaveDialogProposesTheNameOfASplitSet)
{
    ::mkdir(dir.file("parts").c_str(), 0755);
    ::mkdir(dir.file("tied").c_str(), 0755);
    for (const char* name : {"parts/backup.tar.001", "parts/backup.tar.002", "parts/xaa",
                             "parts/xab", "single", "tied/dataaaa", "tied/dataaab"})
        writeFile(dir.file(name), "abc");
    // split -a 3 data data reads as data, dataa or dat: the checksum file names one.
    writeFile(dir.file("tied/data.sha256"), hexDigest(HashKind::sha256, "abcabc") + "\n");
    // The default button answers every box. Only the overwrite question is expected.
    MessageBoxes yes([](QMessageBox* b) { b->defaultButton()->click(); });
    // Each round: the list, the path the dialog offered, and the name chosen.
    struct Round
    {
        Entries list;
        std::string offered;
        std::string chosen;
    } rounds[] = {
        {{"parts/backup.tar.001", "parts/backup.tar.002"}, "parts/backup.tar", "joined.tar"},
        // The same set again: the path confirmed last.
        {{"parts/backup.tar.001", "parts/backup.tar.002"}, "joined.tar", "joined.tar"},
        // split(1)'s own prefix names nothing: the folder alone.
        {{"parts/xaa", "parts/xab"}, "", "from-x"},
        {{"single"}, "from-x", "single-out"},
        {{"tied/dataaaa", "tied/dataaab"}, "tied/data", "tied.out"},
        {{"parts/backup.tar.001", "parts/backup.tar.002"}, "parts/backup.tar", ""},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.offered);
        form().ListBox_Files->clear();
        Entries list;
        for (const std::string& name : r.list)
            list.push_back(dir.file(name));
        drop(list);
        FileDialogSeen seen;
        // An empty chosen name cancels the dialog, as in the last round.
        answerSaveDialog(r.chosen.empty() ? "" : dir.file(r.chosen), &seen);
        form().Button1->click();
        EXPECT_EQ(seen.offered.toStdString(), r.offered.empty() ? "" : dir.file(r.offered));
        // When nothing is offered, the dialog still opens in the folder of the parts.
        if (r.offered.empty()) {
            EXPECT_EQ(seen.folder.toStdString(), dir.file("parts"));
        }
    }
    // The only question: replacing joined.tar at the second round.
    ASSERT_EQ(yes.seen.size(), 1u);
    EXPECT_EQ(yes.seen[0].text, "上書きしますか?");
    EXPECT_EQ(readFile(dir.file("joined.tar")), "abcabc");
    EXPECT_EQ(readFile(dir.file("from-x")), "abcabc");
    EXPECT_EQ(readFile(dir.file("single-out")), "abc");
    EXPECT_EQ(readFile(dir.file("tied.out")), "abcabc");
}

TEST_F(JoinerWindow, AChecksumThatDoesNotMatchIsReportedAndLosesNothing)
{
    const std::string one = pattern(2000, 1), two = pattern(700, 2);
    writeFile(dir.file("v.001"), one);
    writeFile(dir.file("v.002"), two);
    writeFile(dir.file("out"), "old");
    drop({dir.file("v.001"), dir.file("v.002")});
    const std::string matching =
        hexDigest(HashKind::md5, one) + "  v.001\n" + hexDigest(HashKind::md5, two) + "  v.002\n";
    // The second digest is of v.002 without its first byte, so only v.002 can mismatch.
    const std::string cut = hexDigest(HashKind::md5, one) + "  v.001\n" +
                            hexDigest(HashKind::md5, two.substr(1)) + "  v.002\n";
    // The cut sums come first, then the matching ones, with v.md5 rewritten each round.
    for (const std::string& sums : {cut, matching}) {
        const bool matches = sums == matching;
        SCOPED_TRACE(matches ? "matching" : "a cut part");
        writeFile(dir.file("v.md5"), sums);
        // Taken after v.md5 is written. On a mismatch the tree, "out" with "old" included, must
        // not change.
        const Tree before = describeTree(dir.path());
        MessageBoxes boxes([](QMessageBox* b) {
            if (b->icon() == QMessageBox::NoIcon)
                clickButton(b, "はい(&Y)"); // the overwrite question
            else
                b->close();
        });
        joinInto(dir.file("out"));
        QStringList texts;
        for (const auto& box : boxes.seen)
            texts << box.text;
        if (matches) {
            EXPECT_EQ(texts, QStringList{"上書きしますか?"});
            EXPECT_TRUE(readFile(dir.file("out")) == one + two);
        } else {
            // The mismatch comes after the overwrite question, so the digests are checked during
            // the join, and the existing "out" is kept.
            EXPECT_EQ(texts, (QStringList{"上書きしますか?", "v.002 のﾁｪｯｸｻﾑが一致しません."}));
            EXPECT_EQ(boxes.seen.back().title, "PLAVE");
            EXPECT_EQ(boxes.seen.back().icon, QMessageBox::Critical);
            EXPECT_EQ(describeTree(dir.path()), before);
        }
    }
}

TEST_F(JoinerWindow, ChecksumFilesOfEveryNameAndTheSetsOwnThatCannotBeRead)
{
    const std::string one = pattern(2000, 1), two = pattern(700, 2);
    writeFile(dir.file("v.001"), one);
    writeFile(dir.file("v.002"), two);
    drop({dir.file("v.001"), dir.file("v.002")});
    // One line with a tab, one with a single blank; the second part's digest is of the
    // part cut by one byte.
    const std::string cut = hexDigest(HashKind::sha256, one) + "\tv.001\n" +
                            hexDigest(HashKind::sha256, two.substr(1)) + " v.002\n";
    struct Case
    {
        const char* what;
        std::function<void()> make;
        QStringList boxes;
        // Whether the save dialog should appear. A FIFO named after the set is refused before it;
        // a checksum file of another name is checked during the join.
        bool dialogShown;
    } cases[] = {
        {"a FIFO named after the set, refused before the save dialog",
         [&] { makeFifo(dir.file("v.sha256")); },
         {"ﾌｧｲﾙへのｱｸｾｽが拒否されました."},
         false},
        {"checksums.sha256 with a part cut",
         [&] { writeFile(dir.file("checksums.sha256"), cut); },
         {"v.002 のﾁｪｯｸｻﾑが一致しません."},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening the FIFO with no writer would block, so the guard limits the wait.
        HangGuard guard(20);
        c.make();
        const Tree before = describeTree(dir.path());
        MessageBoxes boxes;
        bool dialogShown = false;
        whenModal([&](QWidget* modal) {
            dialogShown = qobject_cast<QFileDialog*>(modal) != nullptr;
            if (auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setText(QString::fromStdString(dir.file("out")));
                static_cast<QDialog*>(modal)->accept();
            } else {
                modal->close();
            }
        });
        form().Button1->click();
        if (!c.dialogShown)
            cancelPendingModals();
        QStringList texts;
        for (const auto& box : boxes.seen)
            texts << box.text;
        EXPECT_EQ(texts, c.boxes);
        EXPECT_EQ(dialogShown, c.dialogShown);
        EXPECT_EQ(describeTree(dir.path()), before);
        // Both names are removed, so the next case meets only the file it makes.
        for (const char* made : {"v.sha256", "checksums.sha256"})
            ::unlink(dir.file(made).c_str());
    }
}

TEST_F(JoinerWindow, QtsOwnTextsFollowTheLocaleAndTheKitsOwnStayAsTheyAre)
{
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("out"), "old");
    drop({dir.file("a")});
    struct Case
    {
        const char* locale;
        QStringList dialog; // title, name label, accept and reject buttons
    } cases[] = {
        {"ja_JP", {"名前を付けて保存", "ファイル名(&N):", "保存", "キャンセル"}},
        {"en_US", {"Save As", "File &name:", "Save", "Cancel"}},
        {"C", {"Save As", "File &name:", "Save", "Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Qt's own translations follow each locale, as the save dialog's texts show. The window's
        // question and buttons stay in Japanese in every round.
        platform::application()->useQtTranslations(QLocale(QString::fromLatin1(c.locale)));
        QStringList dialog;
        whenModal([&](QWidget* modal) {
            auto* buttons = modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            auto* label = modal->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!buttons || !label || !name) {
                modal->close();
                return;
            }
            dialog << modal->windowTitle() << label->text()
                   << buttons->button(QDialogButtonBox::Save)->text()
                   << buttons->button(QDialogButtonBox::Cancel)->text();
            name->setText(QString::fromStdString(dir.file("out")));
            static_cast<QDialog*>(modal)->accept();
        });
        // Cancel on the overwrite question leaves "out" reading "old".
        MessageBoxes boxes([](QMessageBox* b) { clickButton(b, "ｷｬﾝｾﾙ"); });
        form().Button1->click();
        EXPECT_EQ(dialog, c.dialog);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "上書きしますか?");
        EXPECT_EQ(boxes.seen[0].buttons, (QStringList{"はい(&Y)", "いいえ(&N)", "ｷｬﾝｾﾙ"}));
        EXPECT_EQ(describeTree(dir.path()), (Tree{{"a", "abc"}, {"out", "old"}}));
    }
    // Qt's translations are set back to the system locale, so later tests see the usual texts.
    platform::application()->useQtTranslations(QLocale::system());
}

// ---- Keys and screen readers -------------------------------------------------------

TEST_F(JoinerWindow, ScreenReadersHearTheListsNameAndTheKeysOfTheButtons)
{
    EXPECT_EQ(accessibleText(form().ListBox_Files), "結合するﾌｧｲﾙ");
    struct Button
    {
        QPushButton* button;
        // A button's shortcut serves as both its tooltip and its accessible description. Button2
        // has none and shows neither.
        QString keys; // its tooltip and description; none without keys
    } buttons[] = {
        {form().Button1, "Ctrl+S"},    {form().Button2, ""},       {form().Button3, "Ctrl+Up"},
        {form().Button4, "Ctrl+Down"}, {form().Button5, "Delete"},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.button->objectName().toStdString());
        EXPECT_EQ(b.button->toolTip(), b.keys);
        EXPECT_EQ(accessibleText(b.button, QAccessible::Description), b.keys);
        EXPECT_EQ(accessibleText(b.button), b.button->text());
    }

    // An entry's tooltip is its whole path as listed, also once the entries have moved.
    const std::string longPath = "/w/" + std::string(200, 'x') + "/part.001";
    // The entries are sorted, then row 1 is moved up. The tooltips must follow their items through
    // both changes.
    drop({"/w/b", longPath});
    form().Button2->click();
    select(1);
    form().Button3->click();
    EXPECT_EQ(entries(), (Entries{longPath, "/w/b"}));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(form().ListBox_Files->item(i)->toolTip(), form().ListBox_Files->item(i)->text());
}

TEST_F(JoinerWindow, CtrlOAndInsertAddTheChosenFilesAsOneDrop)
{
    for (const char* name : {"x.001", "x.002", "x.003", "b", "a"})
        writeFile(dir.file(name), name);
    const Tree before = describeTree(dir.path());
    struct Press
    {
        const char* what;
        QKeyCombination key;
        // An empty list of chosen files means the dialog is cancelled.
        Entries chosen; // none: cancelled
        // The first dialog opens in the current folder, and later ones in the folder of the files
        // added last. A cancel keeps that.
        QString startsIn;
        Entries listed; // the whole list afterwards
    } presses[] = {
        {"Ctrl+O on one first part",
         Qt::CTRL | Qt::Key_O,
         {dir.file("x.001")},
         QDir::currentPath(),
         {dir.file("x.001"), dir.file("x.002"), dir.file("x.003")}},
        {"Insert on two files",
         Qt::Key_Insert,
         {dir.file("b"), dir.file("a")},
         QString::fromStdString(dir.path()),
         {dir.file("x.001"), dir.file("x.002"), dir.file("x.003"), dir.file("b"), dir.file("a")}},
        {"Ctrl+O cancelled",
         Qt::CTRL | Qt::Key_O,
         {},
         QString::fromStdString(dir.path()),
         {dir.file("x.001"), dir.file("x.002"), dir.file("x.003"), dir.file("b"), dir.file("a")}},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(activateWindow(&form()));
        MessageBoxes boxes;
        FileDialogSeen seen;
        answerFileDialog(p.chosen, &seen);
        // The key is pressed on Button2, so Ctrl+O and Insert work while a button has focus, not
        // only the list.
        QTest::keyClick(form().Button2, p.key.key(), p.key.keyboardModifiers());
        // The chosen files arrive as a drop through the event loop, which this call runs.
        QApplication::processEvents(); // the drop
        EXPECT_EQ(seen.title, "ﾌｧｲﾙを追加");
        EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFiles);
        EXPECT_EQ(seen.folder, p.startsIn);
        // Ctrl+O on x.001 alone lists its whole set, as a drop of a first part does.
        EXPECT_EQ(entries(), p.listed);
        EXPECT_TRUE(boxes.seen.empty());
    }
    EXPECT_EQ(describeTree(dir.path()), before);
}

// A path typed into a file dialog shows the name field's pop-up of completions; Enter
// accepts the dialog, and the next key is the window's, not the pop-up's.
TEST_F(JoinerWindow, AfterAPathIsTypedIntoAFileDialogTheNextKeyReachesTheWindow)
{
    for (const char* name : {"alpha.bin", "alpine.bin"})
        writeFile(dir.file(name), name);
    drop({dir.file("alpine.bin")});
    bool popupShown = false;

    // Ctrl+O, then Delete on the first entry.
    ASSERT_TRUE(activateWindow(&form()));
    // The path is typed into the next file dialog, and popupShown is set if the completion pop-up
    // appears.
    typeIntoFileDialog(dir.file("alpha.bin"), popupShown);
    pressOnWindow(&form(), Qt::CTRL | Qt::Key_O);
    EXPECT_TRUE(popupShown);
    EXPECT_EQ(entries(), (Entries{dir.file("alpine.bin"), dir.file("alpha.bin")}));
    ASSERT_TRUE(activateWindow(&form()));
    select(0);
    form().ListBox_Files->setFocus();
    pressOnWindow(&form(), Qt::Key_Delete);
    // Delete removed the entry and left no pop-up open, so the key reached the window.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(entries(), (Entries{dir.file("alpha.bin")}));

    // The save dialog, a new name that begins as others do, then Delete again.
    ASSERT_TRUE(activateWindow(&form()));
    typeIntoFileDialog(dir.file("alp"), popupShown);
    pressOnWindow(&form(), Qt::CTRL | Qt::Key_S);
    EXPECT_TRUE(popupShown);
    ASSERT_TRUE(activateWindow(&form()));
    select(0);
    form().ListBox_Files->setFocus();
    pressOnWindow(&form(), Qt::Key_Delete);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(entries().empty());
    // "alp" holds alpha.bin's content, the only entry when it was saved. Typing a name that other
    // names begin with still creates exactly that name.
    EXPECT_EQ(
        describeTree(dir.path()),
        (Tree{{"alpha.bin", "alpha.bin"}, {"alpine.bin", "alpine.bin"}, {"alp", "alpha.bin"}}));
}

// ---- The kit's texts by language ----------------------------------------------------

// The texts of the window, its questions, failures, progress and dialogs, and of the
// desktop notification, in the language the locale chooses; every caption within its
// button. EachTextInEachLanguage runs it in each locale.
TEST_F(JoinerWindow, TextsInTheChosenLanguage)
{
    // Replaces the whole list with paths.
    const auto listed = [this](const Entries& paths) {
        form().ListBox_Files->clear();
        drop(paths);
    };

    // The boxes `act` shows, each answered by its escape button or closed.
    const auto boxesOf = [](const std::function<void()>& act) {
        MessageBoxes boxes([](QMessageBox* b) { b->close(); });
        act();
        return boxes.seen;
    };

    // The overwrite question, answered Cancel.
    writeFile(dir.file("a"), pattern(2000, 5));
    writeFile(dir.file("out"), "old");
    listed({dir.file("a")});
    // The existing "out" brings up the overwrite question, which closing declines.
    const auto overwrite = boxesOf([&] { joinInto(dir.file("out")); });

    // A split set that lacks 21 parts: 20 are named, and how many more there are.
    writeFile(dir.file("v.001"), "a");
    // v.001 and v.023 leave v.002 to v.022 missing, 21 in all: 20 named and "1 more".
    writeFile(dir.file("v.023"), "b");
    listed({dir.file("v.001"), dir.file("v.023")});
    const auto findings = boxesOf([&] { form().Button1->click(); });
    QString findingsJa = QStringLiteral("分割ﾌｧｲﾙに問題があります:");
    QString findingsEn = QStringLiteral("The split file has problems:");
    for (int n = 2; n <= 21; ++n) {
        findingsJa += QStringLiteral("\nv.%1 がありません").arg(n, 3, 10, QLatin1Char('0'));
        findingsEn += QStringLiteral("\nv.%1 is missing").arg(n, 3, 10, QLatin1Char('0'));
    }
    findingsJa += QStringLiteral("\nほか 1 件\n結合しますか?");
    findingsEn += QStringLiteral("\nand 1 more\nJoin anyway?");

    // An input that has gone.
    listed({dir.file("gone")});
    // "gone" does not exist, so the join to "new" fails with not found.
    const auto failure = boxesOf([&] { joinInto(dir.file("new")); });

    // A long join's progress, cancelled once it shows.
    listed({dir.file("a")});
    QString progressLabel, progressCancel, progressBar;
    {
        platform::SysCallsOverride restore;
        slowCopy();
        QTimer poll;
        // Once the progress dialog shows, its label, button text and bar name are recorded, and
        // the join is cancelled.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!progress)
                return;
            progressLabel = progress->findChild<QLabel*>()->text();
            progressCancel = progress->findChild<QPushButton*>()->text();
            progressBar = accessibleText(progress->findChild<QProgressBar*>());
            progress->findChild<QPushButton*>()->click();
        });
        poll.start(5);
        joinInto(dir.file("new"));
    }

    // The file dialog of Ctrl+O, cancelled.
    ASSERT_TRUE(activateWindow(&form()));
    FileDialogSeen seen;
    answerFileDialog({}, &seen);
    pressOnWindow(&form(), Qt::CTRL | Qt::Key_O);

    ASSERT_EQ(overwrite.size(), 1u);
    ASSERT_EQ(findings.size(), 1u);
    ASSERT_EQ(failure.size(), 1u);
    // Element 4 of ChecksumsMatchedNotification's list is taken as the body. It names the checksum
    // files without their folder.
    const QString body =
        ChecksumsMatchedNotification(QStringLiteral("org.talveronkit.Plave"), dir.file("out"),
                                     {dir.file("out.sfv"), dir.file("SHA256SUMS")})[4]
            .toString();
    using Kind = SplitFinding::Kind;
    QStringList eachFinding;
    // One text for each kind of split-set finding, all about x.002.
    for (const Kind kind :
         {Kind::missing, Kind::misplaced, Kind::size, Kind::total, Kind::unlisted})
        eachFinding << QString::fromStdString(SplitFindingText(kind, "x.002"));
    // Each entry names the text and gives its Japanese and English forms. expectTexts compares the
    // shown text with them.
    expectTexts({
        {"the window's title", form().windowTitle(), "PLAVE  リストの順番でファイルを結合",
         "PLAVE  Join files in list order"},
        {"Button1", form().Button1->text(), "結合して保存", "Join and Save"},
        {"Button2", form().Button2->text(), "PATH順にソート", "Sort by Path"},
        {"Button3", form().Button3->text(), "上に移動", "Move Up"},
        {"Button4", form().Button4->text(), "下に移動", "Move Down"},
        {"Button5", form().Button5->text(), "削除", "Delete"},
        {"the list's accessible name", accessibleText(form().ListBox_Files), "結合するﾌｧｲﾙ",
         "Files to join"},
        {"the overwrite question", overwrite[0].text, "上書きしますか?",
         "The file already exists. Overwrite it?"},
        {"its buttons", overwrite[0].buttons.join(" | "), "はい(&Y) | いいえ(&N) | ｷｬﾝｾﾙ",
         "&Yes | &No | Cancel"},
        {"the findings question", findings[0].text, findingsJa, findingsEn},
        {"its buttons", findings[0].buttons.join(" | "), "はい(&Y) | いいえ(&N)", "&Yes | &No"},
        {"each kind of finding", eachFinding.join(" | "),
         "x.002 がありません | x.002 の位置が違います | x.002 のｻｲｽﾞが違います | 合計ｻｲｽﾞが "
         "x.002 と違います | x.002 がﾘｽﾄにありません",
         "x.002 is missing | x.002 is out of place | x.002 has the wrong size | The total size "
         "does not match x.002 | x.002 is not in the list"},
        {"an I/O failure", failure[0].text, "ﾌｧｲﾙが見つかりません.", "File not found."},
        {"the progress dialog's label", progressLabel, "結合して保存", "Joining and saving…"},
        {"its button", progressCancel, "ｷｬﾝｾﾙ", "Cancel"},
        {"its bar's accessible name", progressBar, "結合して保存", "Joining and saving…"},
        {"the title of Ctrl+O's dialog", seen.title, "ﾌｧｲﾙを追加", "Add Files"},
        {"the notification's body", body, "ﾁｪｯｸｻﾑが一致しました: out.sfv, SHA256SUMS",
         "Checksums matched: out.sfv, SHA256SUMS"},
        {"a checksum's mismatch", QString::fromStdString(ChecksumMismatchText("x.002")),
         "x.002 のﾁｪｯｸｻﾑが一致しません", "The checksum of x.002 does not match"},
    });
    // The captions fit the buttons at the window's fixed size.
    for (QPushButton* button :
         {form().Button1, form().Button2, form().Button3, form().Button4, form().Button5}) {
        SCOPED_TRACE(button->text().toStdString());
        // A caption fits when its button's size hint is no wider than the fixed width.
        EXPECT_LE(button->sizeHint().width(), button->width());
    }
    EXPECT_EQ(form().size(), QSize(625, 361));
}

TEST(JoinerLanguages, EachTextInEachLanguage)
{
    // runInEachLanguage runs TextsInTheChosenLanguage once in each locale.
    runInEachLanguage("JoinerWindow.TextsInTheChosenLanguage");
}

} // namespace
