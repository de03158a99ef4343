// SPDX-License-Identifier: GPL-3.0-or-later
// A list control whose one selected entry the user cannot take away: a click or
// Ctrl+click on the selected entry, Ctrl+Space or a click below the entries keeps it
// selected, as an entry that looks focused must be for the commands that act on it. The program
// itself still clears the selection (clearSelection(), setCurrentRow(-1)).
#pragma once

#include <QListWidget>

namespace platform {

class SingleSelectionList : public QListWidget
{
public:
    explicit SingleSelectionList(QWidget* parent = nullptr);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
};

} // namespace platform
