// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "converter/Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

using namespace testing_support;

namespace {

// ---- One line --------------------------------------------------------------------

TEST(ConvertCodeLine, ConversionTable)
{
    // Leading, this blank makes the line no code; trailing, after all eight digits, it is ignored
    // like any other text that follows them.
    const std::string fullWidthSpace = "\xE3\x80\x80"; // U+3000 in UTF-8
    // Used only as a prefix below, where it makes the line no code just as the UTF-8 one does.
    const std::string sjisFullWidthSpace = "\x81\x40";
    // One row of the table: a raw line and what ConvertCodeLine must return for it, std::nullopt
    // where the line is to be left as it is.
    struct Case
    {
        std::string line;
        // Every expected result here is the six-digit address plus 2F820000 in eight hex digits,
        // then the two-digit value padded to four. For 7E0DBF09 the address is 7E0DBF and the
        // value 09, and 2F820000 + 7E0DBF = 30000DBF, giving 30000DBF 0009. A short code is first
        // zero-padded: 7E0DBF0 reads as 07E0DBF0, address 07E0DB, giving 2F89E0DB 00F0. After the
        // # comes the eight digits, upper-cased and padded.
        std::optional<std::string> result;
    } cases[] = {
        {"7E0DBF09", "30000DBF 0009    # 7E0DBF09"},
        {"7e0dbf09", "30000DBF 0009    # 7E0DBF09"},
        {"  7E0DBF09 infinite HP", "30000DBF 0009    # 7E0DBF09"},
        {"\t7E0DBF09\t", "30000DBF 0009    # 7E0DBF09"},
        {"\r\x01\x1F 7E0DBF09 \n", "30000DBF 0009    # 7E0DBF09"},
        {"7E0DBF09:FF", "30000DBF 0009    # 7E0DBF09"},
        {"7E0DBF09" + fullWidthSpace, "30000DBF 0009    # 7E0DBF09"},
        {"7F0100FF", "30010100 00FF    # 7F0100FF"},
        {"7f0100ff", "30010100 00FF    # 7F0100FF"},
        {"7E000000", "30000000 0000    # 7E000000"},
        {"7FFFFFFF", "3001FFFF 00FF    # 7FFFFFFF"},
        // Short codes: the number their digits form.
        {"7E0DBF", "2F827E0D 00BF    # 007E0DBF"},
        {"7E0DBF0", "2F89E0DB 00F0    # 07E0DBF0"},
        {"7E0D", "2F82007E 000D    # 00007E0D"},
        {"7E", "2F820000 007E    # 0000007E"},
        {"  7e  ", "2F820000 007E    # 0000007E"},
        // A blank or other character within the first eight.
        {"7E:0DBF:09", std::nullopt},
        {"7E0DBF 09", std::nullopt},
        {"7E0DBF0 infinite HP", std::nullopt},
        {"7E0DBF0\t9", std::nullopt},
        {std::string("7E0D\0BF09", 9), std::nullopt},
        {"7E0DBF0\xE3\x81\x82", std::nullopt},
        {"7\xEF\xBC\xA5"
         "0DBF09",
         std::nullopt}, // full-width E
        // Wrong prefix.
        {"x7E0DBF09", std::nullopt},
        {"8E0DBF09", std::nullopt},
        {"7D0DBF09", std::nullopt},
        {"7G123456", std::nullopt},
        {"7", std::nullopt},
        {fullWidthSpace + "7E0DBF09", std::nullopt},
        {sjisFullWidthSpace + "7E0DBF09", std::nullopt},
        // Converted lines never convert again.
        {"30000DBF 0009    # 7E0DBF09", std::nullopt},
        {"2F820000 007E    # 0000007E", std::nullopt},
        // Blanks.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\t\r\n\x01\x1F ", std::nullopt},
    };
    // Each row is checked on its own, so a failing row does not stop the rows after it from being
    // checked.
    for (const Case& c : cases) {
        // PrintToString escapes the line, so a failing row with control bytes or a NUL in it still
        // reads plainly in the trace.
        SCOPED_TRACE(testing::PrintToString(c.line));
        // The optionals are compared whole: a nullopt row fails if any string comes back, and a
        // string row fails on nullopt or on any other text.
        EXPECT_EQ(ConvertCodeLine(c.line), c.result);
    }
}

// ---- A whole text, as the command line converts it --------------------------------

// ConvertText over `text`, read `piece` bytes at a time.
std::string convertText(const std::string& text, size_t piece)
{
    // `at` is the read position in `text`, shared by every call of the reader lambda, so
    // successive reads go on where the last one stopped.
    size_t at = 0;
    std::string result;
    ConvertText(
        [&](char* buffer, size_t size) {
            // Each read gives the least of what ConvertText asks for, the piece size and what is
            // left. With piece 1, a 10-byte text takes ten one-byte reads, and every read after
            // those returns 0.
            const size_t n = std::min({size, piece, text.size() - at});
            // std::string::copy writes exactly n bytes and adds no terminator, so NUL bytes in the
            // text reach the buffer like any others.
            text.copy(buffer, n, at);
            at += n;
            return n;
        },
        [&](std::string_view bytes) { result += bytes; });
    return result;
}

// Every byte outside a converted code must come out as it went in: CR LF, a lone LF, a lone CR,
// NUL and bytes that are not UTF-8.
TEST(ConvertText, EveryLineEndKeptAndEveryOtherByteToo)
{
    const std::string code = "30000DBF 0009    # 7E0DBF09";
    // A 200000-byte line that is no code, placed before a code line, so the code on the line after
    // it must still be found and converted.
    const std::string longLine(200000, 'x');
    // A lone CR ends a line just as LF and CR LF do: in \r7E0DBF09\r the code stands between two
    // CRs and is still converted.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"7E0DBF09", code},
        {"7E0DBF09\r\n", code + "\r\n"},
        {"7E0DBF09\n7E0DBF09\r7E0DBF09\r\n", code + "\n" + code + "\r" + code + "\r\n"},
        {"a\r\r\n\n\r", "a\r\r\n\n\r"},
        {"\r7E0DBF09\r", "\r" + code + "\r"},
        // Ctrl-Z ends nothing here: it is a blank before a code.
        {"; \x96\xb3\x8c\xc0\r\n\x1a"
         "7E0DBF09\r\n",
         "; \x96\xb3\x8c\xc0\r\n" + code + "\r\n"},
        {std::string("7E0D\0BF09\n", 10), std::string("7E0D\0BF09\n", 10)},
        {longLine + "\r\n7F0100FF", longLine + "\r\n30010100 00FF    # 7F0100FF"},
    };
    for (const auto& [text, converted] : cases) {
        // Only the first 40 bytes go to the trace, so the 200000-byte case does not flood the
        // failure output.
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)));
        // Whole, and a byte at a time: a CR LF split between two reads is one line end.
        EXPECT_TRUE(convertText(text, text.size() + 1) == converted);
        // EXPECT_TRUE over == prints neither operand when it fails, so the long strings stay out
        // of the log.
        EXPECT_TRUE(convertText(text, 1) == converted);
    }
}

// ---- The window --------------------------------------------------------------------

// Presses the button and tells whether a message box was shown meanwhile (closing it).
bool pressShowsBox(TForm1& form)
{
    testing_support::MessageBoxes boxes;
    form.Button1->click();
    // processEvents lets whatever the click queued run before the check, so a box opened through
    // the event loop is counted too.
    QApplication::processEvents();
    return !boxes.seen.empty();
}

// Pins the window's size, flags and font, and the geometry and settings of both controls. It then
// checks, on the shown window, that Tab moves the focus.
TEST(Form1, WindowAndControls)
{
    TForm1 form;
    EXPECT_EQ(form.objectName(), "Form1");
    EXPECT_EQ(form.windowTitle(), "RUXMOD  Super Famicom用コードをPS-PAR準拠に変換");
    EXPECT_EQ(form.size(), QSize(425, 273));
    // Equal minimum and maximum sizes make the window fixed in size; together with the missing
    // maximize hint, only minimizing is offered.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    // value(0) yields an empty string when no family is set, so the check then fails instead of
    // reading past the list.
    EXPECT_EQ(form.font().families().value(0), "ＭＳ Ｐゴシック");
    EXPECT_EQ(form.font().pixelSize(), 12);

    EXPECT_EQ(form.Memo1->objectName(), "Memo1");
    // The box and the button share x 8 and width 409, which is 425 - 2 × 8. The button's top at
    // 240 is 7 pixels below the box's bottom at 8 + 225 = 233.
    EXPECT_EQ(form.Memo1->geometry(), QRect(8, 8, 409, 225));
    EXPECT_EQ(form.Memo1->font(), form.font());
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    // With both scroll bars off, WidgetWidth wrapping is what keeps a long line visible: it wraps
    // within the box instead of scrolling sideways.
    EXPECT_EQ(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(form.Memo1->isReadOnly());

    EXPECT_EQ(form.Button1->objectName(), "Button1");
    EXPECT_EQ(form.Button1->geometry(), QRect(8, 240, 409, 25));
    EXPECT_EQ(form.Button1->text(), "変換");
    EXPECT_EQ(form.Button1->font(), form.font());

    // Tab moves the focus from the box to the button and types nothing.
    form.show();
    // Key events and focus need an active window. The ASSERT ends the test if the window never
    // becomes active, instead of letting the focus checks fail misleadingly.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Memo1->setFocus();
    // A QPlainTextEdit inserts a tab by default. The focus check and the still-empty text show
    // that Tab changes focus here instead.
    QTest::keyClick(form.Memo1, Qt::Key_Tab);
    EXPECT_TRUE(form.Button1->hasFocus());
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
}

TEST(Form1, ScreenReadersHearTheBoxsName)
{
    TForm1 form;
    // queryAccessibleInterface can return null, so the pointer is asserted before role() and
    // text() are called on it.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form.Memo1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::EditableText);
    // The name is read from the accessible interface, which is what a screen reader is given, not
    // from any widget property.
    EXPECT_EQ(box->text(QAccessible::Name), "ｺｰﾄﾞ");
    // The button needs no name of its own: its accessible text is its caption.
    EXPECT_EQ(accessibleText(form.Button1), "変換");
}

TEST(Form1, EmptyBoxChangesNothing)
{
    TForm1 form;
    EXPECT_FALSE(pressShowsBox(form));
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    // No undo step may be recorded either, so a later Ctrl+Z has nothing of the press to take
    // back.
    EXPECT_FALSE(form.Memo1->document()->isUndoAvailable());
}

TEST(Form1, CodeLinesAreReplacedInPlace)
{
    TForm1 form;
    // Four lines and a final newline: a comment, a code, an empty line, and an indented code
    // followed by text. setPlainText makes five blocks of them, the last one empty.
    form.Memo1->setPlainText("; 無限HP\n7E0DBF09\n\n  7F0100FF 所持金\n");
    EXPECT_FALSE(pressShowsBox(form));
    const QString after = "; 無限HP\n30000DBF 0009    # 7E0DBF09\n\n30010100 00FF    # 7F0100FF\n";
    EXPECT_EQ(form.Memo1->toPlainText(), after);
    EXPECT_EQ(form.Memo1->document()->blockCount(), 5);
    // The caret stands at the end of the last converted line.
    const QTextCursor caret = form.Memo1->textCursor();
    EXPECT_FALSE(caret.hasSelection());
    // after.size() - 1 is the position just before the final newline, which is the end of 30010100
    // 00FF    # 7F0100FF. The empty fifth block is not where the caret goes.
    EXPECT_EQ(caret.position(), after.size() - 1);
}

TEST(Form1, MalformedLineIsLeftSilently)
{
    TForm1 form;
    // The malformed line stands between two codes, so the run must carry on past it and still
    // convert the third line.
    form.Memo1->setPlainText("7E0DBF09\n7E:0DBF:09\n7F0100FF");
    EXPECT_FALSE(pressShowsBox(form));
    EXPECT_EQ(form.Memo1->toPlainText(),
              "30000DBF 0009    # 7E0DBF09\n7E:0DBF:09\n30010100 00FF    # 7F0100FF");
    // With no final newline, the last converted line ends the text, so the caret stands at
    // toPlainText().size().
    EXPECT_EQ(form.Memo1->textCursor().position(), form.Memo1->toPlainText().size());
}

TEST(Form1, SecondPressChangesNothing)
{
    TForm1 form;
    form.Memo1->setPlainText("7E0DBF09\n; comment\n7E");
    // click() is called without processEvents, so the checks right after it rely on the conversion
    // having run within the click.
    form.Button1->click();
    const QString once = form.Memo1->toPlainText();
    // The undo count after the first run is the baseline: a second run over text that is already
    // converted must add no step.
    const int undoSteps = form.Memo1->document()->availableUndoSteps();
    QTextCursor caret = form.Memo1->textCursor();
    // The caret is moved to 3, so a second run that rewrote any line would show by moving it; it
    // must stay at 3.
    caret.setPosition(3);
    form.Memo1->setTextCursor(caret);

    form.Button1->click();
    EXPECT_EQ(form.Memo1->toPlainText(), once);
    EXPECT_EQ(form.Memo1->document()->availableUndoSteps(), undoSteps);
    EXPECT_EQ(form.Memo1->textCursor().position(), 3);
}

TEST(Form1, OneUndoGivesTheTextBack)
{
    TForm1 form;
    const QString before = "7E0DBF09\n; comment\n\t7f0100ff\n7E:0D";
    // insertPlainText records an undo step, unlike setPlainText, which clears the history; that
    // step is what the second Ctrl+Z takes back.
    form.Memo1->insertPlainText(before);
    form.Button1->click();
    // If the run had changed nothing, the undo checks below would prove nothing, so the test stops
    // here in that case.
    ASSERT_NE(form.Memo1->toPlainText(), before);
    // The run changed two lines, yet one Ctrl+Z must restore both, so all its edits form a single
    // undo step.
    QTest::keyClick(form.Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form.Memo1->toPlainText(), before);
    // The typing before the run is a step of its own.
    QTest::keyClick(form.Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
}

TEST(Form1, CtrlZAnywhereInTheWindowUndoesInTheBox)
{
    TForm1 form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const QString before = "7E0DBF09\n; comment";
    const QString after = "30000DBF 0009    # 7E0DBF09\n; comment";
    form.Memo1->insertPlainText(before);

    // Right after the click, the focus is on the button.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    ASSERT_TRUE(form.Button1->hasFocus());
    ASSERT_EQ(form.Memo1->toPlainText(), after);
    // Ctrl+Z is sent to the button, not the box. It must still undo the run in the box and leave
    // the focus on the button.
    QTest::keyClick(form.Button1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form.Memo1->toPlainText(), before);
    EXPECT_TRUE(form.Button1->hasFocus());

    // In the box, Ctrl+Z is the box's own: one step back, not two.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    ASSERT_EQ(form.Memo1->toPlainText(), after);
    form.Memo1->setFocus();
    // If the window also acted on this key, the text would go two steps back, past `before`, to
    // the empty box.
    QTest::keyClick(form.Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form.Memo1->toPlainText(), before);
    // Ctrl+Shift+Z redoes the run in one step, just as the undo took it back in one.
    QTest::keyClick(form.Memo1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form.Memo1->toPlainText(), after);
}

TEST(Form1, WrappedLineIsOneLine)
{
    TForm1 form;
    // 40 repeats of a 12-character phrase after nine characters make a 489-character line, so the
    // box shows it wrapped.
    const QString commented = "7E0DBF09 " + QString("infinite HP ").repeated(40);
    // The code comes after 500 characters of words. On screen it starts a later row, but in the
    // text it is not at a line start, so it must stay as it is.
    const QString codeInSecondRow = QString("word ").repeated(100) + "7F0100FF";
    form.Memo1->setPlainText(commented + "\n" + codeInSecondRow);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto rows = [&form](int line) {
        const QTextBlock block = form.Memo1->document()->findBlockByNumber(line);
        // blockBoundingRect is called for its effect: it makes the layout lay the block out, so
        // lineCount() reflects the current width.
        form.Memo1->document()->documentLayout()->blockBoundingRect(block);
        return block.layout()->lineCount();
    };
    // Both lines must wrap before the press, or the test would not cover wrapped lines at all.
    ASSERT_GT(rows(0), 1);
    ASSERT_GT(rows(1), 1);

    form.Button1->click();
    EXPECT_EQ(form.Memo1->toPlainText(), "30000DBF 0009    # 7E0DBF09\n" + codeInSecondRow);
    // Once converted, the first line is short enough to fit on a single row.
    EXPECT_EQ(rows(0), 1);
}

TEST(Form1, EveryVisibleLineBreakEndsALineAndStaysWhereItStood)
{
    const QString code1 = "7E0DBF09", code2 = "7F0100FF";
    const QString line1 = "30000DBF 0009    # 7E0DBF09", line2 = "30010100 00FF    # 7F0100FF";
    enum class Entry { shiftEnter, paste };
    struct Case
    {
        const char* how;
        Entry entry;
        QChar separator; // as it then stands in the box
        // `lines` is what is typed or pasted, one entry per visible line; `converted` is what each
        // line must become, in the same order.
        QStringList lines, converted;
    } cases[] = {
        {"Shift+Enter", Entry::shiftEnter, QChar::LineSeparator, {code1, code2}, {line1, line2}},
        {"Shift+Enter", Entry::shiftEnter, QChar::LineSeparator, {"note", code1}, {"note", line1}},
        {"Shift+Enter",
         Entry::shiftEnter,
         QChar::LineSeparator,
         {"", code1 + " hp", "7E:0D", " 7f0100ff"},
         {"", line1, "7E:0D", line2}},
        {"Shift+Enter", Entry::shiftEnter, QChar::LineSeparator, {code2, ""}, {line2, ""}},
        {"pasted U+2028", Entry::paste, QChar::LineSeparator, {code1, code2}, {line1, line2}},
        {"pasted U+2028", Entry::paste, QChar::LineSeparator, {"note", code1}, {"note", line1}},
        {"pasted U+2029", Entry::paste, QChar::ParagraphSeparator, {code1, code2}, {line1, line2}},
        {"pasted U+2029",
         Entry::paste,
         QChar::ParagraphSeparator,
         {"note", code1},
         {"note", line1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how + (" " + c.lines.join('|')).toStdString());
        TForm1 form;
        if (c.entry == Entry::shiftEnter) {
            // Shift+Enter goes between lines and never after the last one, so an empty last entry
            // leaves a separator at the very end.
            for (qsizetype i = 0; i < c.lines.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(form.Memo1, Qt::Key_Return, Qt::ShiftModifier);
                QTest::keyClicks(form.Memo1, c.lines[i]);
            }
        } else {
            // The clipboard holds the lines joined by the case's separator, and Ctrl+V pastes them
            // into the empty box at its caret.
            QApplication::clipboard()->setText(c.lines.join(c.separator));
            QTest::keyClick(form.Memo1, Qt::Key_V, Qt::ControlModifier);
        }
        // The box's own text: a paragraph break reads as U+2029, a line separator as itself.
        const auto boxText = [&form] {
            QTextCursor all(form.Memo1->document());
            all.select(QTextCursor::Document);
            return all.selectedText();
        };
        const QString before = boxText();
        // The entry must have produced exactly the joined lines, or the conversion checks below
        // would be testing some other text.
        ASSERT_EQ(before, c.lines.join(c.separator));

        EXPECT_FALSE(pressShowsBox(form));
        EXPECT_EQ(boxText(), c.converted.join(c.separator));
        // The caret stands after the last converted line.
        qsizetype caret = -1, end = 0;
        for (qsizetype i = 0; i < c.lines.size(); ++i) {
            end += c.converted[i].size();
            if (c.converted[i] != c.lines[i])
                caret = end;
            ++end;
        }
        EXPECT_EQ(form.Memo1->textCursor().position(), caret);
        // A single Ctrl+Z must bring back the text as entered, separators and all.
        QTest::keyClick(form.Memo1, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(boxText(), before);
    }
}

TEST(Form1, AnyTextKeepsEveryCharacterButTheCodes)
{
    TForm1 form;
    QString junk;
    // Every code unit from 1 to 255 except LF and CR, all on one line: control characters, DEL and
    // Latin-1. The line is no code and must come back unchanged.
    for (char16_t c = 1; c < 0x100; ++c)
        if (c != '\n' && c != '\r')
            junk += QChar(c);
    // A code followed by 100000 characters: only the first eight digits count, and the whole tail
    // is dropped from the result.
    const QString longCode = "7F0100FF" + QString(100000, u'x');
    const std::pair<QString, QString> cases[] = {
        {junk, junk},
        {"\x01\x1F"
         "7F0100FF\x7F",
         "30010100 00FF    # 7F0100FF"},
        {"\t7e0dbf09\t; tab", "30000DBF 0009    # 7E0DBF09"},
        {"\u30007E0DBF09", "\u30007E0DBF09"},
        {"7E0DBF09あい", "30000DBF 0009    # 7E0DBF09"},
        {"7E0DBF0あ", "7E0DBF0あ"},
        {"7\uFF250DBF09", "7\uFF250DBF09"},
        {"7E0D", "2F82007E 000D    # 00007E0D"},
        {"7E0DBF 09", "7E0DBF 09"},
        {longCode, "30010100 00FF    # 7F0100FF"},
        {"   ", "   "},
    };
    // The cases become the lines of a single text, so one press must handle every one of them.
    QStringList before, after;
    for (const auto& [line, converted] : cases) {
        before += line;
        after += converted;
    }
    form.Memo1->setPlainText(before.join('\n'));
    EXPECT_FALSE(pressShowsBox(form));
    // The box's own characters: toPlainText() would show a no-break space as a space.
    QStringList lines;
    // Walking the blocks gives one entry per line, to be compared with `after` line by line.
    for (QTextBlock block = form.Memo1->document()->firstBlock(); block.isValid();
         block = block.next())
        lines += block.text();
    EXPECT_EQ(lines, after);
}

// ---- The kit's texts by language ----------------------------------------------------

// The window's texts in the language the locale chooses; the button's caption within
// the button. EachTextInEachLanguage runs it in each locale.
TEST(Form1, TextsInTheChosenLanguage)
{
    TForm1 form;
    expectTexts({
        {"the window's title", form.windowTitle(),
         "RUXMOD  Super Famicom用コードをPS-PAR準拠に変換",
         "RUXMOD  Super Famicom codes to PS-PAR"},
        {"the button", form.Button1->text(), "変換", "Convert"},
        {"the box's accessible name", accessibleText(form.Memo1), "ｺｰﾄﾞ", "Codes"},
    });
    // The caption must fit: the button's size hint is no wider than its 409 pixels, in every
    // language the test runs in.
    EXPECT_LE(form.Button1->sizeHint().width(), form.Button1->width());
    // The window keeps its fixed size whatever the language.
    EXPECT_EQ(form.size(), QSize(425, 273));
}

TEST(ConverterLanguages, EachTextInEachLanguage)
{
    runInEachLanguage("Form1.TextsInTheChosenLanguage");
}

} // namespace
