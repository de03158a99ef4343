// SPDX-License-Identifier: GPL-3.0-or-later
#include "Forms.h"

#include "Drop.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

// Makes `keys`, pressed anywhere in `form`, call `handler` under the event failure report.
void bindKey(QWidget* form, const QKeySequence& keys, const std::function<void()>& handler)
{
    // The shortcut is a child of form, so Qt deletes it with the form, and the lambda holds its
    // own copy of handler, which outlives the caller's.
    auto* shortcut = new QShortcut(keys, form);
    QObject::connect(shortcut, &QShortcut::activated, form, [handler] { invokeHandler(handler); });
}

} // namespace

void bindKey(QWidget* form, const QKeySequence& keys, QAbstractButton* button,
             const QString& keyName)
{
    auto* shortcut = new QShortcut(keys, form);
    // Clicking the button instead of calling its handler means a disabled button ignores the keys.
    // The handler also runs with the same failure report as a mouse click.
    QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    button->setToolTip(keyName);
    button->setAccessibleDescription(keyName);
}

void bindOpenDialog(QWidget* form, const QList<QKeySequence>& keys, const QString& title,
                    bool severalFiles,
                    const std::function<void(const std::vector<std::string>& paths)>& chosen)
{
    // The dialog, made at its first use, and the folder of the files it confirmed last
    // (empty until then).
    struct State
    {
        // QPointer turns null if the dialog is destroyed with its parent, so the next key makes a
        // new one.
        QPointer<QFileDialog> dialog;
        QString folder;
    };
    // Shared state: every key's copy of open uses one dialog and one remembered folder.
    const auto open = [form, title, severalFiles, chosen, state = std::make_shared<State>()] {
        if (!state->dialog) {
            state->dialog = new QFileDialog(form, title);
            // The dialog must not be native, so that its widgets exist for findChild and
            // closeCompletionsWithDialog.
            state->dialog->setOptions(QFileDialog::DontUseNativeDialog);
            state->dialog->setAcceptMode(QFileDialog::AcceptOpen);
            state->dialog->setFileMode(severalFiles ? QFileDialog::ExistingFiles
                                                    : QFileDialog::ExistingFile);
            closeCompletionsWithDialog(state->dialog);
        }
        QFileDialog* dialog = state->dialog;
        // Set on every use, since a cancelled dialog may have been moved elsewhere; only a
        // confirmed choice changes folder.
        dialog->setDirectory(state->folder.isEmpty() ? QDir::currentPath() : state->folder);
        // The names chosen at the last use are no choice for this one.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->clear();
        // Cancelling, or confirming nothing, leaves folder as it was and sends nothing.
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return;
        state->folder = QFileInfo(dialog->selectedFiles().first()).absolutePath();
        std::vector<std::string> paths;
        // URLs that localFilePath gives no path for are skipped, so paths may hold fewer entries
        // than were selected.
        for (const QUrl& url : dialog->selectedUrls()) {
            const QByteArray encoded = url.toEncoded();
            if (auto path = localFilePath(
                    std::string_view(encoded.constData(), static_cast<size_t>(encoded.size()))))
                paths.push_back(std::move(*path));
        }
        // When no URL gave a path, neither chosen nor the drop is called.
        if (paths.empty())
            return;
        // chosen hears the paths before the drop is posted to form.
        if (chosen)
            chosen(paths);
        postDrop(form, paths);
    };
    for (const QKeySequence& key : keys)
        bindKey(form, key, open);
}

void closeCompletionsWithDialog(QFileDialog* dialog)
{
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name)
        return;
    // With name as the context object, the connection ends when the line edit is destroyed.
    QObject::connect(dialog, &QDialog::finished, name, [name] {
        if (QCompleter* completer = name->completer())
            completer->popup()->hide();
    });
}

QFont formFont(const QString& face, int height)
{
    QFont font;
    // The face comes first and the fallbacks follow in order, each tried for the characters the
    // ones before it lack.
    font.setFamilies({face, QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("VL PGothic"), QStringLiteral("Noto Sans CJK JP")});
    // The height is given in pixels, not points, so the form's layout does not shift with the
    // screen's DPI.
    font.setPixelSize(height);
    return font;
}

void setFixedForm(QWidget* form, const QString& caption, int width, int height)
{
    form->setWindowTitle(caption);
    // CustomizeWindowHint limits the title bar to the hints listed, which leaves out maximize.
    form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint);
    // The minimum and maximum sizes become equal, so the user cannot resize the window.
    form->setFixedSize(width, height);
}

} // namespace platform
