// SPDX-License-Identifier: GPL-3.0-or-later
// What the programs' forms are made with: a button's click and keys bound to a handler
// under the event failure report, the kit's font, and a window of fixed size.
#pragma once

#include "Application.h"

#include <QAbstractButton>
#include <QFont>
#include <QKeySequence>
#include <QString>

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
// with the same failure report, as for a click.
void bindKey(QWidget* form, const QKeySequence& keys, QAbstractButton* button);

// A form's font: `face` at a character height of `height` pixels, with the Japanese
// fonts the package accepts behind it (any one is enough) for faces this machine does
// not have.
QFont formFont(const QString& face, int height);

// Gives `form` a fixed client area of `width` by `height` pixels and the title-bar
// buttons of a fixed dialog-like window: system menu and minimize, no maximize.
void setFixedForm(QWidget* form, const QString& caption, int width, int height);

} // namespace platform
