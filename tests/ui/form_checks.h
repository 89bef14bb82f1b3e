#pragma once
// Checks of a shown form for what a person would see: a text cut off by its widget, two
// widgets over each other, a control covered by another widget, a picture that does not load.
// Each returns one line per fault (empty: none), so a failing test names the widget. The
// values come from the built widgets and the form's .ui file, never from a copy in the test.
//
//   dialog.show();
//   VERIFY_NO_FAULTS(form_checks::cutTexts(&dialog));
//   VERIFY_NO_FAULTS(form_checks::overlaps(&dialog, {{"button_close", "label_title"}}));

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtTest>

#include <utility>
#include <vector>

// Fails the test with every fault listed.
#define VERIFY_NO_FAULTS(faults)                                                                   \
    do {                                                                                           \
        const QStringList found_ = (faults);                                                       \
        QVERIFY2(found_.isEmpty(), qPrintable(found_.join(QStringLiteral("; "))));                 \
    } while (false)

namespace form_checks {

// A widget of the form: named by uic or by the program, not one of Qt's inner parts.
inline bool ownWidget(const QWidget* w) {
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
}

// A form as its .ui file builds it, before the program changes anything: what a test
// compares with instead of copying the form's values.
template <typename Form> struct BareForm {
    QDialog dialog;
    Form form;
    BareForm() { form.setupUi(&dialog); }
};

inline QList<QWidget*> shownWidgets(QWidget* root) {
    QList<QWidget*> shown;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (ownWidget(w) && !w->isWindow() && w->isVisibleTo(root)) shown << w;
    return shown;
}

inline QString tooSmall(const QWidget* w, const QString& text, QSize needed, QSize has) {
    return QStringLiteral("%1: \"%2\" needs %3x%4 px, has %5x%6")
        .arg(w->objectName(), text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(has.width())
        .arg(has.height());
}

// The room a button draws its label in and the label's size: the text beside its icon.
inline QString buttonCut(QAbstractButton* b) {
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(b)) contents = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(b)) contents = QStyle::SE_RadioButtonContents;
    const QRect room = b->style()->subElementRect(contents, &option, b);
    QSize needed = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    if (!b->icon().isNull()) {
        const QSize icon = b->icon().actualSize(b->iconSize());
        needed.rwidth() += icon.width() + 4; // the styles' gap between icon and text
        needed.setHeight(qMax(needed.height(), icon.height()));
    }
    if (needed.width() <= room.width() && needed.height() <= room.height()) return QString();
    return tooSmall(b, b->text(), needed, room.size());
}

inline QString labelCut(QLabel* label) {
    QSize needed;
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich) {
        // Word-wrapped: as high as the text at the label's width, no word wider than it.
        needed = label->wordWrap() ? QSize(label->minimumSizeHint().width(),
                                           label->heightForWidth(label->width()))
                                   : label->sizeHint();
    } else {
        // Measured as the label paints it: placed by its alignment in its contents (shrunk by
        // its margin), clipped only by its own rectangle.
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        needed = label->fontMetrics()
                     .boundingRect(QRect(0, 0, room.width(), 100000), flags, label->text())
                     .size();
        const QRect painted =
            QStyle::alignedRect(label->layoutDirection(), label->alignment(), needed, room);
        return label->rect().contains(painted)
                   ? QString()
                   : tooSmall(label, label->text(), needed, room.size());
    }
    if (needed.width() <= label->width() && needed.height() <= label->height()) return QString();
    return tooSmall(label, label->text(), needed, label->size());
}

// Every entry, as the closed selector shows it once chosen.
inline QStringList comboCuts(QComboBox* combo) {
    QStringList cuts;
    for (int i = 0; i < combo->count(); ++i) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->itemText(i);
        option.editable = combo->isEditable();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        const QSize needed = combo->fontMetrics().size(Qt::TextSingleLine, option.currentText);
        if (needed.width() > field.width() || needed.height() > field.height())
            cuts << tooSmall(combo, option.currentText, needed, field.size());
    }
    return cuts;
}

// The hint an empty field shows.
inline QString placeholderCut(QLineEdit* edit) {
    if (edit->placeholderText().isEmpty()) return QString();
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? 1 : 0;
    const QRect room = edit->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                           .marginsRemoved(edit->textMargins())
                           .adjusted(2, 0, -2, 0); // QLineEdit's own horizontal margin
    const QSize needed = edit->fontMetrics().size(Qt::TextSingleLine, edit->placeholderText());
    if (needed.width() <= room.width() && needed.height() <= room.height()) return QString();
    return tooSmall(edit, edit->placeholderText(), needed, room.size());
}

// Texts of shown widgets that do not fit them: labels, buttons and check boxes, the
// entries of selectors, the hints of empty fields.
inline QStringList cutTexts(QWidget* root) {
    QStringList cuts;
    for (QWidget* w : shownWidgets(root)) {
        QString cut;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->text().isEmpty()) cut = labelCut(label);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!button->text().isEmpty() || !button->icon().isNull()) cut = buttonCut(button);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            cuts << comboCuts(combo);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (edit->text().isEmpty()) cut = placeholderCut(edit);
        }
        if (!cut.isEmpty()) cuts << cut;
    }
    return cuts;
}

// Two sibling widgets the form lays over each other: the upper one, then the lower one. A
// name ending in '*' stands for every widget whose name starts with the rest (the widgets
// the program makes, "b_set_*").
using Over = std::pair<const char*, const char*>;

inline bool named(const QString& name, const char* pattern) {
    const QLatin1String p(pattern);
    return p.endsWith(QLatin1Char('*')) ? name.startsWith(p.left(p.size() - 1)) : name == p;
}

// Shown siblings that overlap, as "upper over lower", except the pairs the form means; a
// meant pair stacked the other way round is a fault too.
inline QStringList overlaps(QWidget* root, const std::vector<Over>& meant) {
    QStringList faults;
    QList<QWidget*> widgets = shownWidgets(root);
    for (QWidget* w : widgets) {
        // Children are stacked in list order: a raised widget moves to the end.
        const QObjectList order = w->parentWidget()->children();
        for (QWidget* other : widgets) {
            if (other->parentWidget() != w->parentWidget() ||
                order.indexOf(other) >= order.indexOf(w) ||
                !w->geometry().intersects(other->geometry()))
                continue;
            const QString upper = w->objectName(), lower = other->objectName();
            bool isMeant = false, reversed = false;
            for (const Over& pair : meant) {
                isMeant = isMeant || (named(upper, pair.first) && named(lower, pair.second));
                reversed = reversed || (named(upper, pair.second) && named(lower, pair.first));
            }
            if (reversed)
                faults << QStringLiteral("%1 lies under %2").arg(lower, upper);
            else if (!isMeant)
                faults << QStringLiteral("%1 over %2").arg(upper, lower);
        }
    }
    return faults;
}

// Shown controls a click at their centre does not reach, because a widget lies on top.
inline QStringList coveredControls(QWidget* root) {
    QStringList faults;
    for (QWidget* w : shownWidgets(root)) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractScrollArea*>(w);
        if (!control || !w->isEnabled()) continue;
        QWidget* hit = root->childAt(w->mapTo(root, w->rect().center()));
        if (hit && hit != w && !w->isAncestorOf(hit))
            faults << QStringLiteral("%1 is covered by %2").arg(w->objectName(), hit->objectName());
    }
    return faults;
}

// Pictures of the built widgets' style sheets (url(:/...)) that do not load.
inline QStringList missingStylePictures(QWidget* root) {
    QStringList missing;
    static const QRegularExpression url(QStringLiteral("url\\(\\s*(:/[^)\\s]+)\\s*\\)"));
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        auto match = url.globalMatch(w->styleSheet());
        while (match.hasNext()) {
            const QString picture = match.next().captured(1);
            if (QImage(picture).isNull())
                missing << QStringLiteral("%1: %2").arg(w->objectName(), picture);
        }
    }
    return missing;
}

// The icons the .ui file gives its buttons: each picture loads and the built button shows it.
inline QStringList missingIcons(QWidget* root, const QString& uiFile) {
    QFile file(uiFile);
    if (!file.open(QIODevice::ReadOnly)) return {uiFile + QStringLiteral(": cannot be read")};
    QStringList missing;
    QXmlStreamReader xml(&file);
    QStringList widgetNames; // the enclosing <widget> elements, innermost last
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("widget")) {
            widgetNames << xml.attributes().value(QLatin1String("name")).toString();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("widget")) {
            widgetNames.removeLast();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("normaloff")) {
            const QString picture = xml.readElementText();
            const QString name = widgetNames.value(widgetNames.size() - 1);
            auto* button =
                root->objectName() == name ? nullptr : root->findChild<QAbstractButton*>(name);
            if (QImage(picture).isNull())
                missing << QStringLiteral("%1: %2 does not load").arg(name, picture);
            else if (!button || button->icon().pixmap(button->iconSize()).isNull())
                missing << QStringLiteral("%1: shows no icon").arg(name);
        }
    }
    if (xml.hasError()) missing << uiFile + QStringLiteral(": ") + xml.errorString();
    return missing;
}

} // namespace form_checks
