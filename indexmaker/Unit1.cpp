// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Language.h"
#include "platform/OutputFile.h"
#include "platform/Text.h"
#include "platform/TextFiles.h"

#include <QCheckBox>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

TMainForm* MainForm = nullptr;

namespace {

constexpr size_t titleWidth = 48;
// A title is looked for among the 255 bytes after the header line's marker.
constexpr size_t titleSearchLength = 255;
// No rule reads a line past its marker and the bytes a title is looked for in, so the
// scanners keep no more of a line: memory stays flat however long the lines are.
constexpr size_t bytesRead = 1 + titleSearchLength;

// The title of a header line: the bytes after the marker up to the next marker.
std::string_view titleText(std::string_view line, char marker)
{
    if (line.empty())
        return {};
    const std::string_view rest = line.substr(1, titleSearchLength);
    const auto end = rest.find(marker);
    return end == std::string_view::npos ? std::string_view() : rest.substr(0, end);
}

// Starts a record: title field, "| $" and the header line's number.
void beginRecord(std::string& record, std::string_view line, char marker, std::uint32_t headerLine)
{
    const std::string_view title = titleText(line, marker).substr(0, titleWidth);
    record.resize(titleWidth + 3 + 8);
    char* p = record.data();
    std::copy(title.begin(), title.end(), p);
    std::memset(p + title.size(), ' ', titleWidth - title.size());
    std::memcpy(p + titleWidth, "| $", 3);
    platform::writeHex8(p + titleWidth + 3, headerLine);
}

// Completes a record, or lengthens a complete one, with " | $" and a line count.
void appendCount(std::string& record, std::uint32_t count)
{
    const size_t at = record.size();
    record.resize(at + 4 + 8);
    std::memcpy(record.data() + at, " | $", 4);
    platform::writeHex8(record.data() + at + 4, count);
}

[[noreturn]] void refuseIndexAsList()
{
    throw platform::Exception(
        platform::translated("BRASKEL", "TALVERON.TXT自身からｲﾝﾃﾞｯｸｽは作れません").toStdString());
}

// The index at `indexPath` of the code list at `path`, which `reader` has open. The list
// is opened first, so that a list that cannot be read leaves an earlier index alone. A
// list that is the folder's own index as a file would be replaced by its index: that is
// refused.
platform::OutputTarget indexFor(const platform::TextReader& reader, const std::string& indexPath)
{
    // An index is never written through a link: one planted in an unpacked folder must
    // not let the index overwrite a file elsewhere.
    platform::OutputTarget index(indexPath, platform::Links::replace);
    if (index.is(reader.file().status()))
        refuseIndexAsList();
    return index;
}

// The index a scan writes, opened at its first record: an index written in place is cut
// as it is opened, and a list without entries must leave an index with bytes as it was.
class IndexWriter
{
public:
    explicit IndexWriter(platform::OutputTarget target) : target_(std::move(target)) {}

    void writeLine(std::string_view record) { opened().writeLine(record); }
    bool empty() const { return !writer_; }
    void commit() { opened().commit(); }

private:
    platform::TextWriter& opened()
    {
        if (!writer_)
            writer_.emplace(target_);
        return *writer_;
    }

    platform::OutputTarget target_;
    std::optional<platform::TextWriter> writer_;
};

// The frame both scanners share: opens the list, tells `check` the index path, has
// `body` read the list and write the index aside, and closes the list before the commit,
// so that no failure is reported for a complete index.
template <class Body>
ScanResult scanList(const std::string& path, const IndexCheck& check, NoEntries noEntries,
                    const Body& body)
{
    platform::TextReader reader(path, bytesRead);
    const std::string indexPath = IndexPath(path);
    if (indexPath == path)
        refuseIndexAsList();
    if (check)
        check(indexPath);
    IndexWriter writer(indexFor(reader, indexPath));
    body(reader, writer);
    reader.close();
    const bool empty = writer.empty();
    // Only "no such file" means that no index stands: a look that fails otherwise raises,
    // for an index it cannot see may well have bytes.
    if (empty &&
        (noEntries == NoEntries::fail || platform::sizeIfStanding(indexPath).value_or(0) > 0))
        throw ENoEntries(path, reader.lfWithoutCR());
    writer.commit();
    return {indexPath, reader.lfWithoutCR(), empty};
}

} // namespace

ENoEntries::ENoEntries(const std::string& path, bool lfWithoutCR)
    : platform::Exception(
          platform::withName(platform::translated("BRASKEL", "%1 にｴﾝﾄﾘがありません"),
                             platform::printableName(platform::namePart(path))),
          path),
      lfWithoutCR_(lfWithoutCR)
{
}

std::string IndexPath(std::string_view codeListPath)
{
    return std::string(platform::folderPart(codeListPath)) + IndexFileName;
}

std::string WindowsIndexPath(std::string_view path)
{
    // Positions count from 1, as the walk is told.
    const size_t length = path.size();
    size_t cut = 0;
    size_t i = 1;
    while (i <= length) {
        const char byte = path[i - 1];
        if (platform::IsDBCSLeadByte(static_cast<unsigned char>(byte))) {
            i += 2;
            continue;
        }
        if (byte == ':' || byte == '\\') {
            cut = i;
            if (i < length && path[i] == '\\') {
                cut = i + 1;
                ++i;
            } else if (byte == '\\' && cut > 1) {
                cut = i - 1;
            }
        }
        ++i;
    }
    return std::string(path.substr(0, cut)) + "\\" + IndexFileName;
}

std::string TitleField(std::string_view headerLine, char marker)
{
    std::string field;
    beginRecord(field, headerLine, marker, 0);
    field.resize(titleWidth);
    return field;
}

ScanResult ScanHeaderMarkedList(const std::string& path, const IndexCheck& check,
                                NoEntries noEntries)
{
    return scanList(path, check, noEntries, [](platform::TextReader& reader, IndexWriter& writer) {
        std::uint32_t lineNumber = 0;
        std::uint32_t headerLine = 0;
        bool firstHeader = true;
        std::string record;
        while (!reader.atEnd()) {
            const std::string_view line = reader.readLine();
            ++lineNumber;
            if (line.empty() || line.front() != '#')
                continue;
            if (firstHeader) {
                firstHeader = false;
            } else {
                appendCount(record, lineNumber - headerLine);
                writer.writeLine(record);
            }
            headerLine = lineNumber;
            beginRecord(record, line, '#', headerLine);
        }
        // The last entry counts its last line minus its header line; a list without any
        // header line has no entry.
        if (!firstHeader) {
            appendCount(record, lineNumber - headerLine);
            writer.writeLine(record);
        }
    });
}

ScanResult ScanQuotedTitleList(const std::string& path, const IndexCheck& check,
                               NoEntries noEntries)
{
    return scanList(path, check, noEntries, [](platform::TextReader& reader, IndexWriter& writer) {
        std::uint32_t lineNumber = 0;
        std::uint32_t headerLine = 0;
        bool entryOpen = false;
        std::string record;
        while (!reader.atEnd()) {
            std::string_view text = reader.readLine();
            ++lineNumber;
            if (!entryOpen && !text.empty() && text.front() == '"') {
                entryOpen = true;
                headerLine = lineNumber;
                beginRecord(record, text, '"', headerLine);
                // The end test of a header line looks at its title, not at the line.
                text = titleText(text, '"');
            }
            if (text.starts_with(".end")) {
                entryOpen = false;
                // Before any entry there is no record to end. After one, a ".end" with no
                // entry open writes the last record again with one more count field.
                if (!record.empty()) {
                    appendCount(record, lineNumber - headerLine + 1);
                    writer.writeLine(record);
                }
            }
        }
    });
}

std::optional<ListLayout> LayoutOf(const std::string& path)
{
    // A line's first byte is all that is looked at.
    platform::TextReader reader(path, 1);
    while (!reader.atEnd()) {
        const std::string_view line = reader.readLine();
        if (line.starts_with('#'))
            return ListLayout::headerMarked;
        if (line.starts_with('"'))
            return ListLayout::quotedTitle;
    }
    return std::nullopt;
}

void StartWindow(platform::Application& application, const std::vector<std::string>& lists)
{
    application.createForm(MainForm);
    if (!lists.empty())
        MainForm->OpenAtStart(lists);
}

TMainForm::TMainForm()
{
    setObjectName(QStringLiteral("MainForm"));
    platform::setFixedForm(this, platform::translated("BRASKEL", "Talveron.txt Maker"), 427, 273);
    setFont(platform::formFont(QStringLiteral("System"), 12));

    CheckBox_CaseQoxIni =
        new QCheckBox(platform::translated("BRASKEL", "Case of QOX's Codelist.ini"), this);
    CheckBox_CaseQoxIni->setObjectName(QStringLiteral("CheckBox_CaseQoxIni"));
    CheckBox_CaseQoxIni->setGeometry(113, 128, 201, 17);

    // What a screen reader tells of a window that has no text of its own to say it.
    const QString use = platform::translated(
        "BRASKEL", "ｺｰﾄﾞﾘｽﾄをﾄﾞﾛｯﾌﾟするか Ctrl+O で開くと、隣に TALVERON.TXT を書きます");
    setAccessibleDescription(use);
    CheckBox_CaseQoxIni->setAccessibleDescription(use);
    // A list opened from the keyboard sets the box as a list the program starts with does.
    platform::bindOpenDialog(
        this, {QKeySequence::Open}, platform::translated("BRASKEL", "ｺｰﾄﾞﾘｽﾄを開く"), false,
        [this](const std::vector<std::string>& lists) { followLayoutOf(lists.front()); });
}

void TMainForm::FormCreate(QObject*)
{
    platform::DragAcceptFiles(this, true);
    platform::application()->setOnMessage(
        [this](platform::TMsg& msg, bool& handled) { AppMessage(msg, handled); });
}

void TMainForm::AppMessage(platform::TMsg& msg, bool&)
{
    if (msg.message != platform::WM_DROPFILES)
        return;
    // Only the first file of a drop is indexed; the others are ignored.
    const std::string path = platform::DragQueryPath(msg.drop(), 0);
    const NoEntries noEntries =
        std::exchange(dropAtStart_, false) ? NoEntries::fail : NoEntries::emptyIndex;
    if (CheckBox_CaseQoxIni->isChecked())
        ScanHeaderMarkedList(path, {}, noEntries);
    else
        ScanQuotedTitleList(path, {}, noEntries);
}

void TMainForm::OpenAtStart(const std::vector<std::string>& lists)
{
    followLayoutOf(lists.front());
    dropAtStart_ = true;
    platform::application()->openWith(lists);
}

void TMainForm::followLayoutOf(const std::string& list)
{
    try {
        if (const std::optional<ListLayout> layout = LayoutOf(list))
            CheckBox_CaseQoxIni->setChecked(*layout == ListLayout::headerMarked);
    } catch (const platform::Exception&) {
        // A list that cannot be read leaves the box as it is: its drop reports it.
    }
}
