// The paste-text dialog: preset text, what "Ok" hands back, the two ways to cancel, and the
// longest text a button can paste.

#include "form_checks.h"
#include "text_dialog.h"
#include "ui_support.h"
#include "ui_text_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

// Drives Text dialogs through their widgets and compares the result code and text they hand back
// with table rows. The tests that call exec() first give answerModal() a callback, because exec()
// blocks until something closes the dialog. Each test run builds its own dialog, so rows share no
// dialog state. The _data methods supply the rows that the methods of the same name fetch.
class TestTextDialog : public QObject {
    Q_OBJECT

private slots:
    void form();
    void answers_data();
    void answers();
    void longestText_data();
    void longestText();
};

void TestTextDialog::form() {
    Text dialog(nullptr, QStringLiteral("preset"));
    QCOMPARE(dialog.size(), (form_checks::BareForm<Ui::TextDialog>().dialog.size()));
    auto* editor = ui_support::child<QPlainTextEdit>(&dialog, "text_copy");
    QCOMPARE(editor->toPlainText(), QStringLiteral("preset"));
    QCOMPARE(editor->tabStopDistance(), 15.0);
    // The mask leaves only the two bits under test, so other window flags the dialog carries don't
    // affect the comparison.
    QCOMPARE(dialog.windowFlags() & (Qt::Window | Qt::FramelessWindowHint),
             Qt::Window | Qt::FramelessWindowHint);
}

void TestTextDialog::answers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    // answers() types the same literal; change both together or the "ok" row fails.
    const QString typed = QStringLiteral("it's \"quoted\"\n\tand tabbed\nüñí");
    QTest::newRow("ok") << "button_ok" << 1 << QStringLiteral("preset") + typed;
    QTest::newRow("cancel") << "button_cancel" << 0 << "";
    QTest::newRow("close") << "button_close" << 0 << "";
}

void TestTextDialog::answers() {
    QFETCH(QString, button);
    const QByteArray name = button.toLatin1();
    Text dialog(nullptr, QStringLiteral("preset"));
    ui_support::answerModal([&](QWidget* d) {
        auto* editor = ui_support::child<QPlainTextEdit>(d, "text_copy");
        // insertPlainText() writes at the cursor, which must stand at the end for the result to be
        // the preset followed by the typed text.
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(QStringLiteral("it's \"quoted\"\n\tand tabbed\nüñí"));
        ui_support::press(d, name.constData());
    });
    QTEST(dialog.exec(), "result");
    QTEST(dialog.text(), "text");
}

void TestTextDialog::longestText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    const QChar a(QLatin1Char('a'));
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    QTest::newRow("8,191 units pass") << QString(8191, a) << true;
    QTest::newRow("8,192 units refused") << QString(8192, a) << false;
    // 8190 + 2 = 8192 units but only 8191 characters, so a limit that counted characters would let
    // this row through.
    QTest::newRow("a character of two units over the limit refused")
        << QString(8190, a) + pair << false;
    QTest::newRow("8,189 units and a pair pass") << QString(8189, a) + pair << true;
}

void TestTextDialog::longestText() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    Text dialog(nullptr, QString());
    QString message;
    bool stayedOpen = false;
    ui_support::answerModal([&](QWidget* d) {
        ui_support::child<QPlainTextEdit>(d, "text_copy")->setPlainText(text);
        // Must be set up before Ok is pressed: the refusal is itself a modal window, which this
        // inner callback reads and dismisses.
        if (!accepted)
            ui_support::answerModal([&](QWidget* m) {
                message = ui_support::child<QLabel>(m, "label_text")->text();
                ui_support::press(m, "button_cancel");
            });
        ui_support::press(d, "button_ok");
        if (accepted) return;
        // The refusal answered, the text is still there to shorten.
        QTRY_VERIFY(!message.isEmpty());
        // Kept in a flag and checked after exec(), because a failed QVERIFY here would leave just
        // the lambda and skip the cancel press below.
        stayedOpen = d->isVisible() &&
                     ui_support::child<QPlainTextEdit>(d, "text_copy")->toPlainText() == text;
        ui_support::press(d, "button_cancel");
    });
    const int result = dialog.exec();
    QCOMPARE(result, accepted ? 1 : 0);
    if (accepted) {
        QCOMPARE(dialog.text(), text);
    } else {
        QVERIFY(stayedOpen);
        QVERIFY2(message.contains(QStringLiteral("8191")) ||
                     message.contains(QStringLiteral("8,191")),
                 qPrintable(message));
    }
}

QTEST_MAIN(TestTextDialog)
#include "tst_text_dialog.moc"
