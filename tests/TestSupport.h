// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the kit's tests: scratch folders, whole-file reads and writes,
// running a piece of code as an unprivileged user, failing a call of the file layer,
// and answering modal dialogs.
#pragma once

#include "platform/SysCallFaults.h"

#include <QAccessible>
#include <QByteArray>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <sys/types.h>
#include <type_traits>
#include <utility>
#include <vector>

class QWidget;

// Failures show texts as UTF-8.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace testing_support {

// A fresh folder below the system's temporary folder, removed with all it holds.
// It is open to every user, so that an unprivileged child can reach its files.
class TempDir
{
public:
    enum class Where {
        disk,
        // In memory (/dev/shm) where there is such a folder: for tests that make and
        // remove thousands of files, which a disk can take minutes over.
        memory,
    };

    explicit TempDir(Where where = Where::disk);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
// A folder's names, sorted, so that they compare whatever order the folder gives.
using Names = std::set<std::string>;
// The names in a folder, "." and ".." left out.
Names listFolder(const std::string& path);
// What stands at each name below `folder`, to compare a whole folder before and after:
// a regular file's bytes, "-> target" for a link, "<fifo>", "<socket>", "<char M:N>",
// "<block M:N>", "<folder>" (and the names in it as "folder/name").
using Tree = std::map<std::string, std::string>;
Tree describeTree(const std::string& folder);
// The inode that stands at the name `path`, or 0 when nothing does.
ino_t inodeOf(const std::string& path);

// The extended attributes of the file at `path`, a link not followed: each name (an ACL
// is system.posix_acl_access) with its value.
using Attributes = std::map<std::string, std::string>;
Attributes attributesOf(const std::string& path);
// Why files in `folder` cannot hold the attributes tests give them (user.* attributes,
// an ACL, a folder's default ACL), or empty when they can.
std::string attributesUnsupported(const std::string& folder);
// Runs setfacl(1) with `arguments`; false when it fails.
bool setfacl(const std::vector<std::string>& arguments);

// Makes what `tree` describes below `folder`: its folders ("<folder>") and regular files.
void makeTree(const std::string& folder, const Tree& tree);

// One case of what stands at an output's name before a program writes it.
struct NameCase
{
    enum Inode { kept, replaced, none }; // what becomes of the output's inode

    const char* what;
    std::function<bool(const TempDir&)> make; // makes it; false: this user may not
    bool asNobody;                            // attempt as the unprivileged user
    std::string result;                       // what the attempt returns
    Tree after;                               // the folder afterwards, but for `common`
    Inode inode;
};
// Runs each case in a fresh folder that holds `common`: makes the case, runs `attempt`
// and checks its result, the whole folder afterwards and the inode at `output`; a file
// left by a case run as nobody still belongs to its owner.
void checkNameCases(const std::vector<NameCase>& cases, const std::string& output,
                    const Tree& common, const std::function<std::string(const TempDir&)>& attempt);

// Special files for the cases of what stands at a path. makeCharDevice() is false when
// the user may not make device nodes (only root may).
void makeFifo(const std::string& path);
void makeSocket(const std::string& path);
bool makeCharDevice(const std::string& path, unsigned major, unsigned minor);

// Ends the test program with SIGALRM if the scope has not ended within `seconds`, so
// that a call that hangs (on a FIFO, say) fails the test instead of stalling it.
class HangGuard
{
public:
    explicit HangGuard(unsigned seconds);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

// Runs `body` in a child process that, when the tests run as root, has become the
// user nobody first, so that file permissions really apply. Returns what `body`
// returned, or a text that says how the child failed.
std::string runUnprivileged(const std::function<std::string()>& body);

// What a program run by runProgram() did.
struct Ran
{
    int exitCode; // -1 when it did not exit by itself
    std::string out;
    std::string err;
};
// Runs `argv` in `folder` (the working folder when empty) with `input` on its standard
// input and no display: DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset. A run
// that has not ended after 60 s is killed.
Ran runProgram(const std::vector<std::string>& argv, const std::string& input = {},
               const std::string& folder = {});

// How runProgram() starts a program, beyond its arguments.
struct Launch
{
    std::string folder; // the working folder; the test's own when empty
    // Standard input: the bytes `input` in a file of their own or, with `inputPipe`,
    // through a pipe; or, when `inputFile` is set, that file (a path from `folder`),
    // read from `inputOffset` on.
    std::string input;
    bool inputPipe = false;
    std::string inputFile;
    off_t inputOffset = 0;
    // Standard output: captured, or appended to `outputFile` (a path from `folder`), or
    // closed; Ran::out is empty in these two cases.
    std::string outputFile;
    bool closedOutput = false;
    // Set after DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset: NAME=VALUE.
    std::vector<std::string> environment;
    // When not empty, the locale's variables: LANGUAGE, LC_ALL, LC_MESSAGES and LANG
    // are unset and these (NAME=VALUE) set.
    std::vector<std::string> locale;
    // Runs the program with no arguments at all, not even its name.
    bool noArguments = false;
    // Seconds after which the program is killed (its exit code is then -1).
    unsigned timeout = 60;
    // The core dumps it may write are not limited, so that an abort would leave one.
    bool allowCore = false;
};
Ran runProgram(const std::vector<std::string>& argv, const Launch& launch);

// One environment of the tables of the kit's texts by language: the locale's variables
// (NAME=VALUE) and whether the texts are then Japanese, as the sources write them.
struct LanguageRow
{
    std::vector<std::string> locale;
    bool japanese;
};
// Every row: Japanese where the user's first language the kit has is Japanese, English
// where it is English, where the languages named are others, and under C and C.UTF-8;
// none of the locales need exist, since Qt reads the variables alone.
const std::vector<LanguageRow>& languageRows();
// The row's variables as a line, for a trace.
std::string describe(const LanguageRow& row);

// Runs the test `test` (SUITE.NAME) of this test program again in a process of its own,
// with `environment` and, when given, `locale` as Launch has them; it must run that one
// test and pass.
void expectPassesInAChild(const std::string& test, const std::vector<std::string>& environment,
                          const std::vector<std::string>& locale = {});

// Runs the test `test` (SUITE.NAME) of this test program once in each row's locale, in a
// process of its own, which reads it as the programs do before any text is made; the
// test's expectTexts() expects the row's language. Each run must run that one test and
// pass.
void runInEachLanguage(const std::string& test);

// A text a program shows, and what it is in each language.
struct ShownText
{
    const char* what;
    QString shown;
    QString japanese;
    QString english;
};
// In a test that runInEachLanguage() runs: checks each of `texts` in the language of the
// run's row, and that an English one holds no Japanese character (kana, a kanji, CJK
// punctuation or a half-width or full-width form). Fails the test when it was run
// otherwise.
void expectTexts(const std::vector<ShownText>& texts);

// Calls `body` and returns the message of the platform::Exception it raises, or
// "(no failure)".
std::string failureOf(const std::function<void()>& body);
// As failureOf(), with the path the failure names: "MESSAGE at PATH", PATH "(none)" when
// it names none.
std::string failureAndPathOf(const std::function<void()>& body);

// What killedAt() runs: `body` in a forked child under an alarm; returns the wait status.
int runKilledChild(const std::function<void()>& body);

// Runs `body` in a child process that is killed by SIGKILL at the `n`-th use of the
// file layer's call `call` (a member of platform::sys), and returns the child's wait
// status. A child that is not killed within 30 s ends by SIGALRM.
template <class R, class... Args>
int killedAt(std::function<R(Args...)>& call, int n, const std::function<void()>& body)
{
    return runKilledChild([&] {
        call = [real = call, n, uses = 0](Args... args) mutable -> R {
            if (++uses == n)
                ::raise(SIGKILL);
            return real(args...);
        };
        body();
    });
}

// Making a call of the file layer fail (failCall), and every call to choose from.
using platform::everyCall;
using platform::everyTime;
using platform::failCall;
using platform::Fault;

// Runs `attempt` once for each way in which one call of the file layer can fail: each
// call (or each of `only`, when given) failing with each of `errors` at its first use,
// its second, and so on, until a run makes fewer uses. `check` is told what `attempt`
// returned and the errno. Returns the names of the calls that `attempt` used.
std::set<std::string>
forEachFailingCall(const std::vector<int>& errors, const std::function<std::string()>& attempt,
                   const std::function<void(const std::string& result, int err)>& check,
                   const std::set<std::string>& only = {});

// A byte pattern that shows any lost, doubled or moved block.
std::string pattern(size_t size, unsigned seed);

// Makes `path` a file of `length` bytes holding `regions` (offset, bytes) and holes
// elsewhere, where the file system has holes. Returns its bytes.
std::string makeSparse(const std::string& path, off_t length,
                       const std::vector<std::pair<off_t, std::string>>& regions);
// The bytes a file takes on disk.
std::uint64_t allocated(const std::string& path);

// Runs `answer` on the next modal dialog once it is shown and active (polled from the
// event loop).
// For message boxes, use MessageBoxes.
void whenModal(std::function<void(QWidget*)> answer);
// Stops every whenModal() still waiting, so that it cannot answer a later test's
// dialog; returns how many there were.
int cancelPendingModals();

// What a file dialog showed when answerFileDialog() answered it.
struct FileDialogSeen
{
    QString title;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QString folder;  // the folder it started in
    QString offered; // the path its name field offered; empty when the field was empty
};

// Answers the next file dialog: notes what it shows in `seen`, then types `paths` into
// its name field, as a user would, and confirms them through the dialog's own checks;
// cancels when `paths` is empty.
void answerFileDialog(const std::vector<std::string>& paths, FileDialogSeen* seen = nullptr);

// Answers the next file dialog from the keyboard, as a user does: types `path` into its
// name field key by key, waits for the field's pop-up of name completions to show, as it
// does while a user types, then presses Enter on the dialog's window. `popupShown` tells
// whether the pop-up showed.
void typeIntoFileDialog(const std::string& path, bool& popupShown);

// What a screen reader is told of `widget`: its accessible name, or another `text`.
QString accessibleText(QWidget* widget, QAccessible::Text text = QAccessible::Name);

// Presses `key` on `window` as the keyboard does: an open pop-up takes it first.
void pressOnWindow(QWidget* window, QKeyCombination key);

// Makes `window` the active window with the keyboard focus, as a click on it would; the
// offscreen platform does not give it back by itself when a dialog closes. Whether it
// became so.
bool activateWindow(QWidget* window);

// While alive, records every modal message box that shows and answers it with
// `answer`, or closes it, which counts as its escape button.
class MessageBoxes
{
public:
    struct Seen
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons; // left to right
        QString defaultButton;
        QString escapeButton;
    };

    explicit MessageBoxes(std::function<void(QMessageBox*)> answer = {});

    std::vector<Seen> seen;

private:
    QTimer timer_;
};

// One way to answer a message box, for a table of cases: what the user does, how, and
// whether it means yes.
struct BoxAnswer
{
    const char* what;
    std::function<void(QMessageBox*)> answer;
    bool yes;
};

// Clicks the button of `box` whose text is `text`.
void clickButton(QMessageBox* box, const QString& text);

// Drags `paths` onto `target` and drops them there, as a file manager would, then lets
// the application's loop handle the drop.
void dropFiles(QWidget* target, const QStringList& paths);

// The URL of `path` on `host` as a file manager writes it in a text/uri-list: every
// byte but letters, digits, "/" and "-._~" percent-encoded.
QByteArray fileUrl(const std::string& path, const std::string& host = {});

// Drags data whose text/uri-list is the bytes `uriList` onto `target` and drops it
// there, as a file manager does, then lets the application's loop handle the drop.
// Returns whether the drop was accepted.
bool dropUriList(QWidget* target, const QByteArray& uriList);

} // namespace testing_support
