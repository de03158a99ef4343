// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: title, main form, message loop with an application-wide
// message hook, and the two failure reports. No exception ever unwinds through Qt's
// event dispatch: the hook and every handler bound through bindClick() (Forms.h) are
// called under a guard that shows the failure and lets the program go on.
#pragma once

#include "Drop.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// One message as the application's message hook sees it: the shell's drop message
// WM_DROPFILES, whose wParam is the drop, or a Qt event numbered qtEventMessage().
struct TMsg
{
    QObject* hwnd = nullptr;
    unsigned message = 0;
    std::uintptr_t wParam = 0;

    // The drop of a WM_DROPFILES message.
    HDROP drop() const { return reinterpret_cast<HDROP>(wParam); }
};

// The message number of a Qt event other than a drop. It lies above 0xFFFF, so that it
// never meets the shell's message numbers.
constexpr unsigned qtEventMessage(QEvent::Type type)
{
    return 0x10000u + static_cast<unsigned>(type);
}

// The application-wide message hook: sees every message before it is dispatched;
// setting `handled` keeps the message from being dispatched.
using MessageHook = std::function<void(TMsg& msg, bool& handled)>;

class Application : public QApplication
{
public:
    Application(int& argc, char** argv);

    // Qt's own texts (its dialogs' titles, labels and buttons, the text boxes' context
    // menus) in the language of `locale`, from the translations of Qt installed on the
    // system; English where there are none. The kit's own texts follow Language.h.
    // The application object starts with the system's locale.
    void useQtTranslations(const QLocale& locale);

    // The title names the program on the desktop too: it is the application name, which
    // X11 takes as the window class (WM_CLASS) of the first window and keeps, so call it
    // before any window is created.
    void setTitle(const QString& title)
    {
        title_ = title;
        setApplicationName(title);
    }
    const QString& title() const { return title_; }

    // Creates a form and sets `reference` before the form's FormCreate runs, if it has
    // one. The first form created becomes the main form, whose task-bar entry is named
    // by the title (its icon text), not by its caption.
    template <class Form> void createForm(Form*& reference)
    {
        reference = new Form();
        if (!mainForm_) {
            mainForm_ = reference;
            reference->setWindowIconText(title_);
        }
        if constexpr (requires { reference->FormCreate(reference); })
            reference->FormCreate(reference);
    }
    QWidget* mainForm() const { return mainForm_; }

    // Files named when the program starts ("Open with") arrive as one drop onto the main
    // form once the loop runs, as from a file manager: with paths from the root folder.
    void openWith(const std::vector<std::string>& paths);

    // Shows the main form centred on the screen and runs the message loop. Returns
    // the program's exit code.
    int run();

    void setOnMessage(MessageHook hook) { onMessage_ = std::move(hook); }

    // Shows the exception in flight (call it in a catch block) by the event failure
    // report: a modal box with a stop icon and one OK button, titled with the
    // application title, showing the failure's message and one ".".
    void handleException() noexcept;
    // The last-resort report of the exception in flight; returns the exit code 1.
    int showLastResort() noexcept;

protected:
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void showException(const std::string& message);

    QTranslator qtTranslator_;
    QString title_;
    QPointer<QWidget> mainForm_;
    MessageHook onMessage_;
};

inline Application* application()
{
    return static_cast<Application*>(QCoreApplication::instance());
}

// The text of the last-resort report, from the failure's kind, the program's file
// name, the code address and the message.
std::string lastResortText(const std::string& kind, const std::string& module, const void* address,
                           const std::string& message);

// Calls an event handler; a failure it raises is shown by the event failure report.
template <class Handler> void invokeHandler(Handler&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        application()->handleException();
    }
}

} // namespace platform
