// The paste-text dialog: preset text, what "Ok" hands back, and the two ways to cancel.

#include "text_dialog.h"
#include "ui_support.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

class TestTextDialog : public QObject {
    Q_OBJECT

private slots:
    void form();
    void answers_data();
    void answers();
};

void TestTextDialog::form() {
    Text dialog(nullptr, QStringLiteral("preset"));
    QCOMPARE(dialog.size(), QSize(543, 250));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Copy text"));
    QCOMPARE(ui_support::child<QLabel>(&dialog, "label_title")->text(),
             QStringLiteral("Copy Text"));
    auto* editor = ui_support::child<QPlainTextEdit>(&dialog, "text_copy");
    QCOMPARE(editor->toPlainText(), QStringLiteral("preset"));
    QCOMPARE(editor->tabStopDistance(), 15.0);
    QCOMPARE(dialog.windowFlags() & (Qt::Window | Qt::FramelessWindowHint),
             Qt::Window | Qt::FramelessWindowHint);
}

void TestTextDialog::answers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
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
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(QStringLiteral("it's \"quoted\"\n\tand tabbed\nüñí"));
        ui_support::press(d, name.constData());
    });
    QTEST(dialog.exec(), "result");
    QTEST(dialog.text(), "text");
}

QTEST_MAIN(TestTextDialog)
#include "tst_text_dialog.moc"
