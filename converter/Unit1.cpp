// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Language.h"
#include "platform/Text.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdint>

TForm1* Form1 = nullptr;

namespace {

// A code line's blanks: the bytes 0x20 and below. Bytes from 0x80 up are none.
bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

bool hasCodePrefix(std::string_view trimmed)
{
    return trimmed.size() >= 2 && trimmed[0] == '7' &&
           (trimmed[1] == 'E' || trimmed[1] == 'e' || trimmed[1] == 'F' || trimmed[1] == 'f');
}

// The PS-PAR line of a trimmed line that has passed the prefix test, or nothing when
// its first eight characters are not all hexadecimal digits.
std::optional<std::string> psParLine(std::string_view trimmed)
{
    std::uint32_t code;
    if (!platform::HexToUInt(trimmed.substr(0, 8), code))
        return std::nullopt;
    // Work RAM 7E0000-7FFFFF lies at 30000000-3001FFFF; shorter codes fall below it.
    const std::uint32_t address = (code >> 8) + 0x30000000u - 0x7E0000u;
    std::string result;
    result.reserve(27);
    result += platform::IntToHex(address, 8);
    result += ' ';
    result += platform::IntToHex(code & 0xFF, 4);
    result += "    # ";
    result += platform::IntToHex(code, 8);
    return result;
}

// The number of lines in `document`, a last empty line not counted.
int lineCount(const QTextDocument* document)
{
    const int blocks = document->blockCount();
    return document->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

// The changes of one run to the text box: one undo step, opened at the first change and
// closed by end() or, on a failure, when the run is left.
class RunEdit
{
public:
    explicit RunEdit(QTextDocument* document) : cursor_(document) {}
    ~RunEdit() { end(); }
    RunEdit(const RunEdit&) = delete;
    RunEdit& operator=(const RunEdit&) = delete;

    // Puts `line` in place of the `length` characters at `position`.
    void replace(int position, qsizetype length, const std::string& line)
    {
        if (!changed_) {
            cursor_.beginEditBlock();
            changed_ = true;
        }
        cursor_.setPosition(position);
        cursor_.setPosition(position + static_cast<int>(length), QTextCursor::KeepAnchor);
        cursor_.insertText(QString::fromLatin1(line));
    }

    void end()
    {
        if (changed_ && !ended_)
            cursor_.endEditBlock();
        ended_ = true;
    }

    bool changed() const { return changed_; }
    // After the last change.
    const QTextCursor& cursor() const { return cursor_; }

private:
    QTextCursor cursor_;
    bool changed_ = false;
    bool ended_ = false;
};

// Converts each line of the paragraph `block` that holds a code. A line separator
// (Shift+Enter) breaks a paragraph into lines as visibly as a paragraph break does, so it
// ends a line too, and it stays where it stood.
void convertParagraph(const QTextBlock& block, RunEdit& edit)
{
    // The text is taken once; `shift` is how much the lines converted so far have
    // lengthened it.
    const QString text = block.text();
    const int position = block.position();
    qsizetype shift = 0;
    for (qsizetype start = 0;;) {
        const qsizetype separator = text.indexOf(QChar::LineSeparator, start);
        const qsizetype length = (separator < 0 ? text.size() : separator) - start;
        const QByteArray bytes = QStringView(text).sliced(start, length).toUtf8();
        try {
            const std::string_view line(bytes.constData(), static_cast<size_t>(bytes.size()));
            if (const std::optional<std::string> converted = ConvertCodeLine(line)) {
                edit.replace(position + static_cast<int>(start + shift), length, *converted);
                shift += static_cast<qsizetype>(converted->size()) - length;
            }
        } catch (...) {
            // A line that fails to convert keeps its text, and nothing is shown.
        }
        if (separator < 0)
            return;
        start = separator + 1;
    }
}

} // namespace

std::optional<std::string> ConvertCodeLine(std::string_view line)
{
    const std::string_view trimmed = platform::trimmed(line, isBlank);
    if (!hasCodePrefix(trimmed))
        return std::nullopt;
    return psParLine(trimmed);
}

void ConvertText(const std::function<size_t(char* buffer, size_t size)>& read,
                 const std::function<void(std::string_view bytes)>& write)
{
    constexpr size_t blockSize = 64 * 1024;
    std::string block(blockSize, '\0');
    std::string line;   // the line in hand, without its end
    std::string output; // held back until a block's worth is ready
    bool lastWasCR = false;
    const auto endLine = [&](std::string_view end) {
        const std::optional<std::string> converted = ConvertCodeLine(line);
        output += converted ? *converted : line;
        output += end;
        line.clear();
        if (output.size() >= blockSize) {
            write(output);
            output.clear();
        }
    };
    while (const size_t n = read(block.data(), blockSize)) {
        std::string_view rest(block.data(), n);
        // A CR at the end of the last block ends a line here, CR LF if an LF follows.
        if (lastWasCR) {
            lastWasCR = false;
            endLine(rest.front() == '\n' ? "\r\n" : "\r");
            if (rest.front() == '\n')
                rest.remove_prefix(1);
        }
        for (size_t end; (end = rest.find_first_of("\r\n")) != std::string_view::npos;) {
            line.append(rest.substr(0, end));
            if (rest[end] == '\n') {
                endLine("\n");
            } else if (end + 1 == rest.size()) {
                lastWasCR = true;
            } else {
                const bool crlf = rest[end + 1] == '\n';
                endLine(crlf ? "\r\n" : "\r");
                end += crlf;
            }
            rest.remove_prefix(end + 1);
        }
        line.append(rest);
    }
    if (lastWasCR || !line.empty())
        endLine(lastWasCR ? "\r" : "");
    if (!output.empty())
        write(output);
}

TForm1::TForm1()
{
    setObjectName(QStringLiteral("Form1"));
    platform::setFixedForm(
        this, platform::translated("RUXMOD", "RUXMOD  Super Famicom用コードをPS-PAR準拠に変換"),
        425, 273);
    setFont(platform::formFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 409, 225);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    Memo1->setAccessibleName(platform::translated("RUXMOD", "ｺｰﾄﾞ"));

    Button1 = new QPushButton(platform::translated("RUXMOD", "変換"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 240, 409, 25);
    platform::bindClick(Button1, this, &TForm1::Button1Click);

    setTabOrder(Memo1, Button1);

    // Ctrl+Z anywhere in the window undoes in the text box, so that a run can be taken
    // back right after the click on the button. In the box, its own undo takes the key.
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undo, &QShortcut::activated, Memo1, &QPlainTextEdit::undo);
}

void StartWindow(platform::Application& application, const std::vector<std::string>&)
{
    application.createForm(Form1);
}

void TForm1::Button1Click(QObject*)
{
    // The lines are the text's own lines, whatever the wrapping shows. A converted line
    // holds no line break, so the count stays right for the whole run.
    QTextDocument* document = Memo1->document();
    const int count = lineCount(document);
    RunEdit edit(document);
    for (int i = 0; i < count; ++i)
        convertParagraph(document->findBlockByNumber(i), edit);
    edit.end();
    // The caret stands after the last converted line.
    if (edit.changed())
        Memo1->setTextCursor(edit.cursor());
}
