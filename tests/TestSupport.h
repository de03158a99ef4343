// Helpers shared by the kit's tests: scratch folders, whole-file reads and writes,
// running a piece of code as an unprivileged user, failing a call of the file layer,
// and answering modal dialogs.
#pragma once

#include <QByteArray>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace testing_support {

// A fresh folder below the system's temporary folder, removed with all it holds.
// It is open to every user, so that an unprivileged child can reach its files.
class TempDir
{
public:
    TempDir();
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
// The names in a folder, "." and ".." left out.
std::set<std::string> listFolder(const std::string& path);

// Runs `body` in a child process that, when the tests run as root, has become the
// user nobody first, so that file permissions really apply. Returns what `body`
// returned, or a text that says how the child failed.
std::string runUnprivileged(const std::function<std::string()>& body);

// Calls `body` and returns the message of the platform::Exception it raises, or
// "(no failure)".
std::string failureOf(const std::function<void()>& body);

// Makes the file layer's call `call` (a member of platform::sys) fail with `err` at its
// `k`-th use, counting from 1, and at the `times - 1` uses after it; every other use
// goes to the call it replaces. Use it under a platform::SysCallsOverride.
inline constexpr int everyTime = INT_MAX;
template <class R, class... Args>
void failCall(std::function<R(Args...)>& call, int err, int k = 1, int times = 1)
{
    call = [real = call, err, k, times, n = 0](Args... args) mutable -> R {
        ++n;
        if (n >= k && n - k < times) {
            errno = err;
            return -1;
        }
        return real(args...);
    };
}

// Runs `answer` on the next modal dialog once it is shown and active (polled from the
// event loop).
// For message boxes, use MessageBoxes.
void whenModal(std::function<void(QWidget*)> answer);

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
