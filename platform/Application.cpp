// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "Exceptions.h"
#include "KitIcon.h"
#include "Language.h"

#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

// The raise address as an offset into the program's image, so that it fits the
// report's 8 digits and can be looked up in the program's symbols.
const void* imageOffset(const void* address)
{
    Dl_info info;
    if (address && ::dladdr(address, &info) && info.dli_fbase)
        return reinterpret_cast<const void*>(static_cast<const char*>(address) -
                                             static_cast<const char*>(info.dli_fbase));
    return address;
}

// The message the hook sees for `event`, delivered to `receiver`.
TMsg messageOf(QObject* receiver, QEvent* event)
{
    QObject* window = nullptr;
    if (const HDROP drop = droppedFiles(event, window))
        return {window, WM_DROPFILES, reinterpret_cast<std::uintptr_t>(drop)};
    return {receiver, qtEventMessage(event->type())};
}

// `path` as a path from the root folder: a relative one is taken from the working
// folder, as the file manager names a dropped file. Nothing else in it is changed.
std::string absolutePath(const std::string& path)
{
    if (path.starts_with('/'))
        return path;
    // Where the working folder cannot be named, the path stays as it is and is opened
    // from the working folder all the same.
    std::unique_ptr<char, void (*)(void*)> folder(::getcwd(nullptr, 0), std::free);
    return folder ? std::string(folder.get()) + "/" + path : path;
}

// The windows' icon, at the sizes a task bar or window list draws it, so that none has to
// scale it, and blur it, itself.
QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(kitIconImage(size)));
    return icon;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setWindowIcon(programIcon());
    useQtTranslations(QLocale::system());
}

void Application::useQtTranslations(const QLocale& locale)
{
    removeTranslator(&qtTranslator_);
    // A locale without translations (C, POSIX, English) keeps Qt's own English.
    if (qtTranslator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTranslator_);
}

void Application::openWith(const std::vector<std::string>& paths)
{
    if (paths.empty() || !mainForm_)
        return;
    std::vector<std::string> absolute;
    for (const std::string& path : paths)
        absolute.push_back(absolutePath(path));
    postDrop(mainForm_, absolute);
}

int Application::run()
{
    if (mainForm_) {
        const QRect screen = mainForm_->screen()->availableGeometry();
        mainForm_->move(screen.center() - mainForm_->rect().center());
        mainForm_->show();
    }
    return exec();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    if (onMessage_) {
        TMsg msg = messageOf(receiver, event);
        bool handled = false;
        try {
            onMessage_(msg, handled);
        } catch (...) {
            handleException();
        }
        if (handled)
            return true;
    }
    return QApplication::notify(receiver, event);
}

void Application::showException(const std::string& message)
{
    QMessageBox box(QMessageBox::Critical, title_, QString::fromUtf8(message) + QLatin1Char('.'),
                    QMessageBox::Ok, mainForm_);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void Application::handleException() noexcept
{
    try {
        showException(describeFailure(std::current_exception()).message);
    } catch (...) {
        // The report itself failed (no memory): nothing more can be shown.
    }
}

std::string lastResortText(const std::string& kind, const std::string& module, const void* address,
                           const std::string& message)
{
    char where[16];
    std::snprintf(where, sizeof where, "%08X",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(address)));
    const bool addStop = !message.empty() && message.back() != '.';
    return translated("platform", "%1がﾓｼﾞｭｰﾙ %2 の\n%3 で発生しました。\n%4%5\n")
        .arg(QString::fromStdString(kind), QString::fromStdString(module.substr(0, 63)),
             QString::fromLatin1(where), QString::fromStdString(message),
             addStop ? QStringLiteral(".") : QString())
        .toStdString();
}

int Application::showLastResort() noexcept
{
    try {
        const Failure failure = describeFailure(std::current_exception());
        const std::string module = QFileInfo(applicationFilePath()).fileName().toStdString();
        const std::string text =
            lastResortText(failure.kind, module, imageOffset(failure.address), failure.message);
        QMessageBox box(QMessageBox::Critical, translated("platform", "ｱﾌﾟﾘｹｰｼｮﾝ ｴﾗｰ"),
                        QString::fromStdString(text), QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    } catch (...) {
        // The report itself failed (no memory): the program ends all the same.
    }
    return 1;
}

} // namespace platform
