// Helpers shared by the kit's tests: scratch folders, whole-file reads and writes,
// running a piece of code as an unprivileged user, and answering modal dialogs.
#pragma once

#include <QStringList>

#include <functional>
#include <set>
#include <string>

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

// Runs `answer` on the next modal dialog once it is shown (polled from the event loop).
void whenModal(std::function<void(QWidget*)> answer);

// What the last event failure report showed, captured by expectReport().
struct Report
{
    bool shown = false;
    QString title;
    QString text;
};
// Closes the next modal message box with its OK button and records it in `report`.
void expectReport(Report& report);

// Drags `paths` onto `target` and drops them there, as a file manager would, then lets
// the application's loop handle the drop.
void dropFiles(QWidget* target, const QStringList& paths);

} // namespace testing_support
