/*
 * Swaps a combo box's popup list for a plain QListView with its own style sheet; no delegate is
 * set.
 */
#include "dialog_popup.h"

#include <QComboBox>
#include <QListView>

void installDialogPopup(QComboBox* combo) {
    auto* view = new QListView;
    view->setStyleSheet(
        QStringLiteral("QListView::item {padding: 4px; color: black; background-color: #cef7f3;}"
                       "QListView::item:selected {background-color: #00fff0; padding: 6px;}"));
    combo->setView(view);
}
