#include "TestSupport.h"

#include "platform/Exceptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

void removeTree(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        for (const std::string& name : listFolder(path))
            removeTree(path + "/" + name);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

} // namespace

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kit-test.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    ::chmod(pattern.c_str(), 0777);
    path_ = pattern;
}

TempDir::~TempDir()
{
    removeTree(path_);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + path);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "(missing)";
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::set<std::string> listFolder(const std::string& path)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

std::string runUnprivileged(const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "(pipe failed)";
    const pid_t child = ::fork();
    if (child < 0)
        return "(fork failed)";
    if (child == 0) {
        ::close(channel[0]);
        if (::geteuid() == 0) {
            const uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(3);
        }
        std::string result;
        try {
            result = body();
        } catch (...) {
            result = "(unexpected exception)";
        }
        const bool ok = ::write(channel[1], result.data(), result.size()) ==
                        static_cast<ssize_t>(result.size());
        ::_exit(ok ? 0 : 4);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            result.append(buffer, static_cast<size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(child failed with status " + std::to_string(status) + ")";
    return result;
}

std::string failureOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const platform::Exception& e) {
        return e.message();
    }
    return "(no failure)";
}

void whenModal(std::function<void(QWidget*)> answer)
{
    // Gives up after ten seconds, so that a dialog that never came cannot be answered
    // by a later test. A user acts on a dialog once it is the active window: before, its
    // name field has no focus yet, and the dialog may still put a name of its own there.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, answer = std::move(answer), ticks = 0]() mutable {
                         QWidget* modal = QApplication::activeModalWidget();
                         if ((!modal || !modal->isActiveWindow()) && ++ticks < 2000)
                             return;
                         timer->stop();
                         timer->deleteLater();
                         if (modal)
                             answer(modal);
                     });
    timer->start();
}

MessageBoxes::MessageBoxes(std::function<void(QMessageBox*)> answer)
{
    QObject::connect(&timer_, &QTimer::timeout, [this, answer = std::move(answer)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        Seen s{box->windowTitle(), box->text(), box->icon(), {}, {}, {}};
        auto buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [box](auto* a, auto* b) {
            return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
        });
        for (auto* button : buttons)
            s.buttons << button->text();
        if (box->defaultButton())
            s.defaultButton = box->defaultButton()->text();
        if (box->escapeButton())
            s.escapeButton = box->escapeButton()->text();
        seen.push_back(s);
        if (answer)
            answer(box);
        else
            box->close();
    });
    timer_.start(5);
}

void clickButton(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            button->click();
}

namespace {

bool dropMimeData(QWidget* target, const QMimeData& mime)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QApplication::processEvents();
    return drop.isAccepted();
}

} // namespace

void dropFiles(QWidget* target, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    dropMimeData(target, mime);
}

QByteArray fileUrl(const std::string& path, const std::string& host)
{
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return "file://" + QByteArray::fromStdString(host) + bytes.toPercentEncoding("/");
}

bool dropUriList(QWidget* target, const QByteArray& uriList)
{
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), uriList);
    return dropMimeData(target, mime);
}

} // namespace testing_support
