// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleSelectionList.h"

namespace platform {

SingleSelectionList::SingleSelectionList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QItemSelectionModel::SelectionFlags SingleSelectionList::selectionCommand(const QModelIndex& index,
                                                                          const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    // Only a gesture that would take the selection away deselects, toggles, or clears
    // with no entry to select (a click below the entries).
    const bool takesAway =
        (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) ||
        ((command & QItemSelectionModel::Clear) && !index.isValid());
    return takesAway ? QItemSelectionModel::NoUpdate : command;
}

} // namespace platform
