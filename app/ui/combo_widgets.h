#pragma once
// The selectors of the main window: a combo box that ignores the keyboard and the wheel and
// shows no icon when closed, its popup list that records where a row was pressed (so a row
// can carry "edit" and "delete" zones), and the delegate that draws the flagged entry and
// the separators.

#include "item_roles.h"

#include <QComboBox>
#include <QItemDelegate>
#include <QListView>

// Each of the three is known to the meta-object system by its own class name (findChild,
// inherits, style sheet selectors), though none has signals or slots of its own.
class QComboBoxEx : public QComboBox {
    Q_OBJECT

public:
    explicit QComboBoxEx(QWidget* parent = nullptr) : QComboBox(parent) {}

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class QComboView : public QListView {
    Q_OBJECT

public:
    enum : int { deleteZone = 0x8000, editZone = 0x10000, rowMask = 0x7FFF };

    QComboView() = default;

    // Row of the last press in bits 0-14 (-1 when it hit no row), deleteZone, editZone.
    int pressRecord() const { return record_; }
    // True when the record comes from a press since the popup last opened. An activation
    // without one (keyboard, wheel) only picks the current row.
    bool hasFreshPress() const { return fresh_; }
    void clearPressRecord() {
        record_ = 0;
        fresh_ = false;
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QStyleOptionViewItem viewOptions() const override;
    void showEvent(QShowEvent* event) override;

private:
    int record_ = 0;
    bool fresh_ = false;
};

class ComboBoxDelegate : public QItemDelegate {
    Q_OBJECT

public:
    enum : int { inUseRole = kInUseRole };

    ComboBoxDelegate() = default;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static bool isSeparator(const QModelIndex& index);
};

// Gives a selector its own popup view with the delegate (the combo box owns both).
QComboView* installComboView(QComboBox* combo);
