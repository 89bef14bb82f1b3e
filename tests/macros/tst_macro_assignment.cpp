// A macro of the macros page given to a mouse button through the assignment list, and played
// by the engine once the window has gone to the tray.

#include "action_kind.h"
#include "event_names.h"
#include "macros_fixture.h"
#include "profiles_support.h"
#include "sim_driver.h"

#include <QIcon>

using macros_test::Window;
using namespace testing_support;

namespace {

constexpr int kThumbButton = 6; // X button 1 of the test model

QImage picture(const char* resource) {
    return QIcon(QLatin1String(resource)).pixmap(22).toImage();
}

} // namespace

class TestMacroAssignment : public QObject {
    Q_OBJECT
private slots:
    void init() { vsim_reset(); }
    void cleanup() { vsim_reset(); }
    void assignedMacroPlaysFromTheTray();
};

void TestMacroAssignment::assignedMacroPlaysFromTheTray() {
    Window w;
    w.addMacro(QStringLiteral("Keys"));
    w.addMacro(QStringLiteral("keys"));
    w.addMacro(QStringLiteral("other"));
    const qint64 keys = w.idOf(QStringLiteral("Keys"));
    QVERIFY(w.db().insertStep(keys, 1, 0x30)); // B
    QVERIFY(w.db().insertStep(keys, 0, 20));
    QVERIFY(w.db().insertStep(keys, 1, release("B")));
    QVERIFY(w.db().insertStep(w.idOf(QStringLiteral("keys")), 1, 0x1E)); // A: must not play

    QVERIFY(w.db().insertProfile(QStringLiteral("Main"), QString()));
    w.nuv->loadProfileList(-1);
    const qint64 profile = w.nuv->profilesPage().loadedProfileId();
    QVERIFY(profile > 0);
    w.nuv->on_buttons_setup();
    QPushButton* thumb = profiles_support::modelButton(*w.nuv, kThumbButton);
    QVERIFY(thumb);
    QCOMPARE(w.nuv->profilesPage().buttonCode(kThumbButton), codes::kXButton1);

    // The list offers the macros page's rows; the stored name is marked on exact case only.
    QVERIFY(w.db().setKeymapRow(profile, kThumbButton, codes::kXButton1, int(ActionKind::Macro),
                                QStringLiteral("Keys")));
    w.nuv->loadProfileList(-1);
    profiles_support::pressModelButton(*w.nuv, kThumbButton);
    profiles_support::clickEntry(*w.nuv, actionLabel(int(ActionKind::Macro)));
    QCOMPARE(profiles_support::listEntries(*w.nuv), w.names());
    QListWidget* list = w.form()->list_keys;
    const QImage chosen = picture(":/bg/img/select.png");
    QVERIFY(!chosen.isNull() && chosen != picture(":/bg/img/deselect.png"));
    for (int r = 0; r < list->count(); ++r)
        QCOMPARE(list->item(r)->icon().pixmap(22).toImage() == chosen,
                 list->item(r)->text() == QLatin1String("Keys"));

    // Chosen again through the list, then played from the tray.
    profiles_support::clickEntry(*w.nuv, QStringLiteral("Keys"));
    QCOMPARE(w.db().selectKeymapRow(profile, kThumbButton).value_or(KeymapValues{}).macro,
             QStringLiteral("Keys"));
    vsim_seen_clear();
    w.nuv->on_min();
    QVERIFY(!w.nuv->isVisible());
    QCOMPARE(vsim_mouse(win::WM_XBUTTONDOWN, 1u << 16, 0, 0), 1);
    QCOMPARE(vsim_mouse(win::WM_XBUTTONUP, 1u << 16, 0, 0), 1);
    QVERIFY2(vsim_wait_seen(2, 15000), qPrintable(describeSeen().join(QLatin1Char('\n'))));
    w.nuv->on_restore();
    QCOMPARE(describeSeen(), (QStringList{QStringLiteral("key down vk=42 scan=30 inj"),
                                          QStringLiteral("key up vk=42 scan=30 inj")}));
}

QTEST_MAIN(TestMacroAssignment)
#include "tst_macro_assignment.moc"
