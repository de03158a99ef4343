// SPDX-License-Identifier: GPL-3.0-or-later
// What the programs' forms are made with: a button's click and keys bound to a handler
// under the event failure report, a file dialog whose files arrive as a drop, the kit's
// font, and a window of fixed size.
#pragma once

#include "Application.h"

#include <QAbstractButton>
#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace platform {

// Binds a button's click to `handler` of `form`, called with the button as sender.
template <class Form>
void bindClick(QAbstractButton* button, Form* form, void (Form::*handler)(QObject*))
{
    QObject::connect(button, &QAbstractButton::clicked, form,
                     [=] { invokeHandler([=] { (form->*handler)(button); }); });
}

// Makes `keys`, pressed anywhere in `form`, click `button`: the button's handler runs,
// with the same failure report, as for a click. The button names the keys as
// `keyName` ("Ctrl+S") in its tooltip and to screen readers, as its description.
void bindKey(QWidget* form, const QKeySequence& keys, QAbstractButton* button,
             const QString& keyName);

// Makes each of `keys`, pressed anywhere in `form`, open a file dialog titled `title`
// for several files of any type, or for one, whose chosen files arrive as one drop onto
// `form`, as from a file manager, once `chosen` (if any) has been told them. The paths
// are the bytes the dialog's URLs encode. The dialog starts in the folder of the files
// confirmed at its last use, else in the working folder. Its pop-up of name completions
// closes with it, so that the next key reaches the window.
void bindOpenDialog(QWidget* form, const QList<QKeySequence>& keys, const QString& title,
                    bool severalFiles,
                    const std::function<void(const std::vector<std::string>& paths)>& chosen = {});

// Makes the pop-up of name completions under `dialog`'s name field close with the
// dialog: Enter there accepts the dialog while the pop-up stays open over the window and
// takes the next key. Call it once the dialog has its widgets (DontUseNativeDialog).
void closeCompletionsWithDialog(QFileDialog* dialog);

// A form's font: `face` at a character height of `height` pixels, with the Japanese
// fonts the package accepts behind it (any one is enough) for faces this machine does
// not have.
QFont formFont(const QString& face, int height);

// Gives `form` a fixed client area of `width` by `height` pixels and the title-bar
// buttons of a fixed dialog-like window: system menu and minimize, no maximize.
void setFixedForm(QWidget* form, const QString& caption, int width, int height);

} // namespace platform
