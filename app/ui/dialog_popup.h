#pragma once

class QComboBox;

// Gives a dialog's combo box its own popup list: items with 4 px padding, black on #cef7f3;
// the selected item on #00fff0 with 6 px padding. The combo box owns the list.
void installDialogPopup(QComboBox* combo);
