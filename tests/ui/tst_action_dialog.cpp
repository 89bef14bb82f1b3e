// The message dialog: its two forms, where their buttons sit, what each returns, and the
// shared dialog look (mask, dragging by the title only).

#include "action_dialog.h"
#include "form_checks.h"
#include "modules.h"
#include "ui_action_dialog.h"
#include "ui_support.h"

#include <QFile>
#include <QFontDatabase>
#include <QTranslator>
#include <QtTest>

// Runs the message dialog as a question and as a plain message, and compares it with a bare copy
// of the same generated form, so a moved button or a changed size shows as a difference from the
// form itself. A slot ending in _data fills a table, and the slot of the same name then runs once
// for each row. Each run builds its own Action, so no dialog state passes from one row to the
// next. The button test goes through the modal loop of exec(), while the text and drag tests call
// show() and wait until the window is exposed before they measure or send events.
class TestActionDialog : public QObject {
    Q_OBJECT

private slots:
    void buttonsAndResults_data();
    void buttonsAndResults();
    void longTextWrapsInFixedSize();
    void hintFitsItsThreeLines_data();
    void hintFitsItsThreeLines();
    void cornersAreCut();
    void dragsOnlyByTitle_data();
    void dragsOnlyByTitle();
};

// Just the save button gives 1. In the message form the OK button is button_cancel with another
// text, so OK and close both give 0 and a caller cannot tell them apart.
void TestActionDialog::buttonsAndResults_data() {
    QTest::addColumn<bool>("question");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("saveVisible");
    // A message's single button stands below the middle of the question's first one.
    QTest::addColumn<bool>("cancelMoved");
    QTest::addColumn<QString>("cancelText");
    // The values must follow the order and types of the columns above. A plain string literal is
    // stored as a QString, which is why it fits those columns.
    QTest::newRow("question yes") << true << "button_save" << 1 << true << false << "No";
    QTest::newRow("question no") << true << "button_cancel" << 0 << true << false << "No";
    QTest::newRow("question close") << true << "button_close" << 0 << true << false << "No";
    QTest::newRow("message ok") << false << "button_cancel" << 0 << false << true << "OK";
    QTest::newRow("message close") << false << "button_close" << 0 << false << true << "OK";
}

void TestActionDialog::buttonsAndResults() {
    QFETCH(bool, question);
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(bool, saveVisible);
    QFETCH(bool, cancelMoved);
    QFETCH(QString, cancelText);

    const form_checks::BareForm<Ui::ActionDialog> bare;
    const QRect save = bare.form.button_save->geometry();
    // The message's button has its left edge at the middle of the save button, with the same top.
    // For example, a save button at x 50 and 100 wide puts it at x 100.
    const QPoint cancelAt = cancelMoved ? QPoint(save.left() + save.width() / 2, save.top())
                                        : bare.form.button_cancel->pos();
    Action dialog(nullptr, QStringLiteral("Title"), QStringLiteral("Text"), question);
    QCOMPARE(dialog.size(), bare.dialog.size());
    // Masking leaves just these two bits, so other bits in the flags, such as those of the dialog
    // type, do not break the comparison.
    QCOMPARE(dialog.windowFlags() & (Qt::Window | Qt::FramelessWindowHint),
             Qt::Window | Qt::FramelessWindowHint);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(dialog.form()->label_title->text(), QStringLiteral("Title"));
    QCOMPARE(dialog.form()->label_text->text(), QStringLiteral("Text"));

    int seen = -1;
    // The answer has to be set up before exec(), which blocks until the dialog closes. The
    // visibility check also belongs in here, because no child is visible before its dialog is
    // shown.
    ui_support::answerModal([&](QWidget* modal) {
        QCOMPARE(modal, static_cast<QWidget*>(&dialog));
        QCOMPARE(dialog.form()->button_save->isVisible(), saveVisible);
        // The save button keeps its designed place in both forms, even when it is hidden.
        QCOMPARE(dialog.form()->button_save->pos(), save.topLeft());
        QCOMPARE(dialog.form()->button_cancel->pos(), cancelAt);
        QCOMPARE(dialog.form()->button_cancel->text(), cancelText);
        QVERIFY(ui_support::press(&dialog, qPrintable(button)));
    });
    seen = dialog.exec();
    QCOMPARE(seen, result);
}

void TestActionDialog::longTextWrapsInFixedSize() {
    // 300 characters without a line break, so the label can only break the text by word wrap.
    const QString text = QString(QStringLiteral("word ")).repeated(60);
    const form_checks::BareForm<Ui::ActionDialog> bare;
    Action dialog(nullptr, QStringLiteral("T"), text, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.form()->label_text->wordWrap());
    // Size and label are compared after showing, when a layout reacting to the long text would
    // already have stretched them.
    QCOMPARE(dialog.size(), bare.dialog.size());
    QCOMPARE(dialog.form()->label_text->geometry(), bare.form.label_text->geometry());
}

void TestActionDialog::hintFitsItsThreeLines_data() {
    QTest::addColumn<QString>("language"); // empty: the source texts
    // A font file whose face replaces the label's, as the Windows program's face; empty: the
    // face this system's program uses.
    QTest::addColumn<QString>("faceFile");
    const QString tahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    QTest::newRow("English") << QString() << QString();
    QTest::newRow("Russian") << QStringLiteral("rus") << QString();
    QTest::newRow("English, Tahoma") << QString() << tahoma;
    QTest::newRow("Russian, Tahoma") << QStringLiteral("rus") << tahoma;
}

// The first-run hint, the longest text the dialog shows, keeps its three lines inside the
// label: no line wraps a second time and nothing is cut at the bottom.
void TestActionDialog::hintFitsItsThreeLines() {
    QFETCH(QString, language);
    QFETCH(QString, faceFile);
    QString face;
    if (!faceFile.isEmpty()) {
        // The font is optional on a test machine: without it the Tahoma rows are skipped, not
        // failed.
        if (!QFile::exists(faceFile))
            QSKIP(qPrintable(faceFile + QStringLiteral(" is missing (Debian package fonts-wine)")));
        // A font that cannot be loaded gives -1. value(0) below gives an empty string for an empty
        // family list, which the check after it catches.
        const int id = QFontDatabase::addApplicationFont(faceFile);
        QVERIFY2(id >= 0, qPrintable(faceFile));
        face = QFontDatabase::applicationFontFamilies(id).value(0);
        QVERIFY(!face.isEmpty());
    }
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(testing_support::programDir() + QStringLiteral("/lang/nuv_") +
                                language + QStringLiteral(".qm")));
        QCoreApplication::installTranslator(&translator);
    }
    // Context and source text together are the lookup key, so they must match the translation file
    // to the letter, spaces before the line breaks included.
    const QString text = QCoreApplication::translate(
        "Nuv", "To autostart the program, please set option \nin the settings. To apply "
               "modified settings, \nminimize the program to tray by clicking on the cross.");
    // The text is already fetched, so the dialog below is built without the translator. For the
    // English rows nothing was installed and the call does nothing.
    QCoreApplication::removeTranslator(&translator);
    // Two breaks make three lines, the count on which the height limit below rests.
    QCOMPARE(text.count(QLatin1Char('\n')), 2);
    // A failed lookup returns the English source, which would otherwise be measured as if it were
    // the translation.
    if (!language.isEmpty()) QVERIFY(!text.startsWith(QStringLiteral("To autostart")));

    Action dialog(nullptr, QStringLiteral("Hint!"), text, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel* label = dialog.form()->label_text;
    const QRect box = label->contentsRect();
    QFont font = label->font();
    // The replacement face is used for measuring only; the label on the screen keeps its own font.
    if (!face.isEmpty()) font.setFamily(face);
    const QFontMetrics metrics(font);
    // The width is the label's real one, so lines wrap where they would in the label; the height
    // of 1000 just leaves ample room.
    const QRect needed = metrics.boundingRect(QRect(0, 0, box.width(), 1000),
                                              Qt::AlignCenter | Qt::TextWordWrap, text);
    // With a line spacing of 16, for example, three lines take about 48, below the limit of 64.
    QVERIFY2(needed.height() < 4 * metrics.lineSpacing(), "a line wrapped");
    QVERIFY2(needed.height() <= label->height(),
             qPrintable(QStringLiteral("%1 px of text in a %2 px label")
                            .arg(needed.height())
                            .arg(label->height())));
}

void TestActionDialog::cornersAreCut() {
    Action dialog(nullptr, QStringLiteral("T"), QStringLiteral("x"), true);
    // A widget without a mask returns an empty region, which would pass the outside points on its
    // own; the inside points rule that out.
    const QRegion mask = dialog.mask();
    const QPoint outside[] = {{0, 0}, {425, 0}, {425, 219}, {0, 219}};
    for (const QPoint& p : outside)
        QVERIFY2(!mask.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    // These points bound the cut: it ends within 5 pixels along the edges tested, and (2,2) shows
    // that it is not a square notch of 3 pixels.
    const QPoint inside[] = {{5, 0}, {0, 5}, {213, 110}, {420, 219}, {2, 2}};
    for (const QPoint& p : inside)
        QVERIFY2(mask.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
}

// The second and third rows each change one condition of the first, the button or the widget, and
// either change must stop the drag.
void TestActionDialog::dragsOnlyByTitle_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("title, left") << "label_title" << int(Qt::LeftButton) << true;
    QTest::newRow("title, right") << "label_title" << int(Qt::RightButton) << false;
    QTest::newRow("text, left") << "label_text" << int(Qt::LeftButton) << false;
}

void TestActionDialog::dragsOnlyByTitle() {
    QFETCH(QString, widget);
    QFETCH(int, button);
    QFETCH(bool, moves);
    Action dialog(nullptr, QStringLiteral("T"), QStringLiteral("x"), true);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget* target = ui_support::child(&dialog, qPrintable(widget));
    QVERIFY(target);
    // Read after showing, because a window manager may place the window elsewhere than asked.
    const QPoint start = dialog.pos();
    const QPoint local(20, 20);
    const QPoint global = target->mapToGlobal(local);
    const auto b = Qt::MouseButton(button);
    QMouseEvent pressEvent(QEvent::MouseButtonPress, local, global, b, b, Qt::NoModifier);
    QApplication::sendEvent(target, &pressEvent);
    // A move event names no button of its own; the held one is passed in the buttons state. Local
    // and global points shift alike, so a dialog at (100,100) must end at (130,140).
    QMouseEvent moveEvent(QEvent::MouseMove, local + QPoint(30, 40), global + QPoint(30, 40),
                          Qt::NoButton, b, Qt::NoModifier);
    QApplication::sendEvent(target, &moveEvent);
    QCOMPARE(dialog.pos(), moves ? start + QPoint(30, 40) : start);
}

// Supplies main() with the application object. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestActionDialog)
#include "tst_action_dialog.moc"
