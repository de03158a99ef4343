// SPDX-License-Identifier: GPL-3.0-or-later
#include "Forms.h"

#include <QShortcut>
#include <QWidget>

namespace platform {

void bindKey(QWidget* form, const QKeySequence& keys, QAbstractButton* button)
{
    auto* shortcut = new QShortcut(keys, form);
    QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
}

QFont formFont(const QString& face, int height)
{
    QFont font;
    font.setFamilies({face, QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("VL PGothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(height);
    return font;
}

void setFixedForm(QWidget* form, const QString& caption, int width, int height)
{
    form->setWindowTitle(caption);
    form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint);
    form->setFixedSize(width, height);
}

} // namespace platform
