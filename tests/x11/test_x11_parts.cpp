// The X desktop's translation tables and its autostart entry, without a server.
#include "autostart_command.h"
#include "event_names.h"
#include "x11_autostart.h"
#include "x11_codes.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace x11codes;
using testing_support::code;
using testing_support::release;

// The tests check key and button tables in both directions and follow a command line into a
// desktop entry and back out of it. They are driven by rows: a function ending in _data fills the
// table, and its namesake runs once for each row. They work on plain values within the process,
// with two exceptions: the launch test writes a script and has gio start it, and the entry path
// test changes environment variables and puts them back.
class TestX11Parts : public QObject {
    Q_OBJECT
private slots:
    void keysHaveTheirWindowsScanCodes_data();
    void keysHaveTheirWindowsScanCodes();
    void buttonsAreTheirMouseMessages_data();
    void buttonsAreTheirMouseMessages();
    void triggersNameWhatToGrab_data();
    void triggersNameWhatToGrab();
    void execLineQuotesTheCommandLine_data();
    void execLineQuotesTheCommandLine();
    void entryGivesBackItsCommandLine_data();
    void entryGivesBackItsCommandLine();
    void desktopStartsTheProgramOfTheEntry_data();
    void desktopStartsTheProgramOfTheEntry();
    void entryPathFollowsXdgConfigHome_data();
    void entryPathFollowsXdgConfigHome();
};

// Several rows come in pairs that share a scan code and differ only in the extended flag, such as
// left and right Ctrl (0x1D), Enter and keypad Enter (0x1C), or Home and keypad 7 (0x47). A table
// that dropped the flag would mix them up.
void TestX11Parts::keysHaveTheirWindowsScanCodes_data() {
    QTest::addColumn<uint>("keycode");
    QTest::addColumn<uint>("scan");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<uint>("vk");
    QTest::newRow("Esc") << 9u << 0x01u << false << 0x1Bu;
    QTest::newRow("A") << 38u << 0x1Eu << false << uint('A');
    QTest::newRow("left Ctrl") << 37u << 0x1Du << false << 0xA2u;
    QTest::newRow("right Ctrl") << 105u << 0x1Du << true << 0xA3u;
    QTest::newRow("left Alt") << 64u << 0x38u << false << 0xA4u;
    QTest::newRow("right Alt") << 108u << 0x38u << true << 0xA5u;
    QTest::newRow("left Windows") << 133u << 0x5Bu << true << 0x5Bu;
    QTest::newRow("right Windows") << 134u << 0x5Cu << true << 0x5Cu;
    QTest::newRow("F12") << 96u << 0x58u << false << 0x7Bu;
    QTest::newRow("keypad Enter") << 104u << 0x1Cu << true << 0x0Du;
    QTest::newRow("Enter") << 36u << 0x1Cu << false << 0x0Du;
    QTest::newRow("keypad /") << 106u << 0x35u << true << 0x6Fu;
    QTest::newRow("Print Screen") << 107u << 0x37u << true << 0x2Cu;
    QTest::newRow("keypad *") << 63u << 0x37u << false << 0x6Au;
    // Num Lock and Pause share 0x45, and it is Num Lock that carries the extended flag here.
    QTest::newRow("Num Lock") << 77u << 0x45u << true << 0x90u;
    QTest::newRow("Pause") << 127u << 0x45u << false << 0x13u;
    QTest::newRow("Home") << 110u << 0x47u << true << 0x24u;
    QTest::newRow("keypad 7") << 79u << 0x47u << false << 0x67u;
    QTest::newRow("Delete") << 119u << 0x53u << true << 0x2Eu;
    QTest::newRow("Menu") << 135u << 0x5Du << true << 0x5Du;
    QTest::newRow("F13") << 191u << 0x64u << false << 0x7Cu;
    // From F13 to F24 the key codes and the virtual keys both advance by 11 (191 to 202, 0x7C to
    // 0x87), but the scan codes advance by 18 (0x64 to 0x76). The scan codes therefore have a gap
    // and cannot be computed by adding an offset.
    QTest::newRow("F24") << 202u << 0x76u << false << 0x87u;
}

// Each row is checked there and back. The way back from a scan code needs the extended flag too;
// the way back from a virtual key is ambiguous for 0x0D, which key codes 36 and 104 share.
void TestX11Parts::keysHaveTheirWindowsScanCodes() {
    QFETCH(uint, keycode);
    QFETCH(uint, scan);
    QFETCH(bool, extended);
    QFETCH(uint, vk);
    const ScanCode sc = scan_of_keycode(keycode);
    QCOMPARE(uint(sc.scan), scan);
    QCOMPARE(sc.extended, extended);
    QCOMPARE(keycode_of_scan(scan, extended), keycode);
    QCOMPARE(vk_of_keycode(keycode), vk);
    if (keycode != 36 && keycode != 104) QCOMPARE(keycode_of_vk(vk), keycode); // two Enters
}

void TestX11Parts::buttonsAreTheirMouseMessages_data() {
    QTest::addColumn<uint>("button");
    QTest::addColumn<bool>("press");
    QTest::addColumn<uint>("message");
    QTest::addColumn<uint>("data");
    QTest::addColumn<uint>("code"); // 0: no code to grab
    QTest::newRow("left down") << 1u << true << 0x201u << 0u << codes::kLeftButton;
    // Releases have a message but no code in this table, so the reverse lookup is left out for
    // them.
    QTest::newRow("left up") << 1u << false << 0x202u << 0u << 0u;
    QTest::newRow("middle down") << 2u << true << 0x207u << 0u << codes::kMiddleButton;
    QTest::newRow("right down") << 3u << true << 0x204u << 0u << codes::kRightButton;
    // The high word of the data names the button: 0x10000 is X button 1 and 0x20000 is X button 2.
    QTest::newRow("X button 1 down") << 8u << true << 0x20Bu << 0x10000u << codes::kXButton1;
    QTest::newRow("X button 2 up") << 9u << false << 0x20Cu << 0x20000u << 0u;
    // The high word is the signed wheel delta: 0x0078 is 120, and 0xFF88 is -120. Forward and
    // right are positive, backward and left negative; the message tells the vertical wheel (0x20A)
    // from the horizontal one (0x20E).
    QTest::newRow("wheel forward") << 4u << true << 0x20Au << 0x00780000u << codes::kWheelForward;
    QTest::newRow("wheel backward") << 5u << true << 0x20Au << 0xFF880000u << codes::kWheelBackward;
    QTest::newRow("wheel left") << 6u << true << 0x20Eu << 0xFF880000u << codes::kWheelLeft;
    QTest::newRow("wheel right") << 7u << true << 0x20Eu << 0x00780000u << codes::kWheelRight;
    // X reports a wheel notch as a press and a release of a button. Only the press becomes a
    // message, otherwise one notch would count twice.
    QTest::newRow("a wheel notch's release") << 4u << false << 0u << 0u << 0u;
    QTest::newRow("unknown button") << 12u << true << 0u << 0u << 0u;
}

void TestX11Parts::buttonsAreTheirMouseMessages() {
    QFETCH(uint, button);
    QFETCH(bool, press);
    QFETCH(uint, message);
    QFETCH(uint, data);
    QFETCH(uint, code);
    const MouseMessage m = mouse_message_of_button(button, press);
    QCOMPARE(m.message, message);
    QCOMPARE(m.mouse_data, data);
    if (code) QCOMPARE(button_of_mouse_code(code), button);
}

// The detail is a key code when mouse is false and a button number when it is true; 0 means there
// is nothing to grab.
void TestX11Parts::triggersNameWhatToGrab_data() {
    QTest::addColumn<uint>("code");
    QTest::addColumn<bool>("mouse");
    QTest::addColumn<uint>("detail");
    QTest::newRow("A") << code("A") << false << 38u;
    QTest::newRow("Ctrl+C: the key, whatever the modifiers") << code("LCtrl+C") << false << 54u;
    QTest::newRow("release of keypad Enter") << release("Ext+RETURN") << false << 104u;
    QTest::newRow("X button 2") << codes::kXButton2 << true << 9u;
    QTest::newRow("wheel backward") << codes::kWheelBackward << true << 5u;
    // 0x2FA is 0x20A plus 240, a delta of two notches. X has a button for a single notch only, so
    // the code is recognised as a mouse code but yields no button.
    QTest::newRow("a wheel delta of 240") << 0x2FAu << true << 0u;
    QTest::newRow("no key has scan 0") << 0x0u << false << 0u;
}

void TestX11Parts::triggersNameWhatToGrab() {
    QFETCH(uint, code);
    QFETCH(bool, mouse);
    QFETCH(uint, detail);
    const Trigger t = trigger_of_code(code);
    QCOMPARE(t.mouse, mouse);
    QCOMPARE(t.detail, detail);
}

// An Exec value has two layers of escaping: a backslash inside the quoted argument, and then the
// doubling of backslashes that the desktop entry format asks of its strings. The C++ literals add
// a third, so count the characters in the file and not in the source.
void TestX11Parts::execLineQuotesTheCommandLine_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("args");
    // The quotes of the command line are not copied: the line is split into arguments first, and
    // an argument is quoted again only if its own characters call for it.
    QTest::newRow("plain") << "\"/usr/bin/vornik\" /min"
                           << "/usr/bin/vornik /min" << QStringList{"/usr/bin/vornik", "/min"};
    QTest::newRow("blank in the path")
        << "\"/opt/my apps/vornik\" /min"
        << "\"/opt/my apps/vornik\" /min" << QStringList{"/opt/my apps/vornik", "/min"};
    // A single percent sign starts a field code in Exec, so it is doubled. That alone does not
    // call for quotes.
    QTest::newRow("percent sign") << "\"/home/u/100%/vornik\" /min"
                                  << "/home/u/100%%/vornik /min"
                                  << QStringList{"/home/u/100%/vornik", "/min"};
    QTest::newRow("percent sign inside quotes")
        << "\"/home/u/100% a/vornik\" /min"
        << "\"/home/u/100%% a/vornik\" /min" << QStringList{"/home/u/100% a/vornik", "/min"};
    // The argument holds a$b; quoting makes it a\$b, and the string layer makes it a\\$b in the
    // file.
    QTest::newRow("dollar sign") << "\"/home/u/a$b/vornik\" /min"
                                 << "\"/home/u/a\\\\$b/vornik\" /min"
                                 << QStringList{"/home/u/a$b/vornik", "/min"};
    QTest::newRow("double quote, escaped")
        << "\"/home/u/a\\\"b/vornik\" /min"
        << "\"/home/u/a\\\\\"b/vornik\" /min" << QStringList{"/home/u/a\"b/vornik", "/min"};
    // The argument ends in one backslash. It becomes two by quoting and four in the file, so the
    // quote after them still closes the argument.
    QTest::newRow("escaped backslash before the closing quote")
        << "\"/home/u/a\\\\\" /min"
        << "\"/home/u/a\\\\\\\\\" /min" << QStringList{"/home/u/a\\", "/min"};
    // In the command line a backslash before an ordinary letter stands for itself, so the argument
    // has one backslash and the file again has four.
    QTest::newRow("backslash") << "\"/home/u/back\\slash/vornik\""
                               << "\"/home/u/back\\\\\\\\slash/vornik\""
                               << QStringList{"/home/u/back\\slash/vornik"};
    QTest::newRow("non-ASCII") << QString::fromUtf8("\"/home/Ёж/vornik\" /min")
                               << QString::fromUtf8("/home/Ёж/vornik /min")
                               << QStringList{QString::fromUtf8("/home/Ёж/vornik"), "/min"};
    QTest::newRow("empty") << ""
                           << "" << QStringList{};
}

// Both directions are checked, as the exact text alone would not show that the parser agrees with
// the writer: the command line is split and written as an Exec value, and parsing that value must
// give the expected arguments.
void TestX11Parts::execLineQuotesTheCommandLine() {
    QFETCH(QString, commandLine);
    QFETCH(QString, exec);
    QFETCH(QStringList, args);
    const std::string value =
        x11autostart::exec_value(x11autostart::split_command_line(commandLine.toStdString()));
    QCOMPARE(QString::fromStdString(value), exec);
    std::vector<std::string> parsed;
    QVERIFY(x11autostart::parse_exec_value(value, parsed));
    QStringList back;
    for (const std::string& a : parsed) back << QString::fromStdString(a);
    QCOMPARE(back, args);
}

void TestX11Parts::entryGivesBackItsCommandLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("commandLine");
    QTest::newRow("ours") << QString::fromStdString(
                                 x11autostart::entry_text("\"/opt/my apps/vornik\" /min"))
                          << true << "\"/opt/my apps/vornik\" /min";
    // The first Exec belongs to another group, Executable merely begins with the same letters, and
    // Exec[de] is a localised key. The line that counts has blanks around its equals sign, which
    // are not part of the value.
    QTest::newRow("localised keys and other groups are not Exec")
        << "[Desktop Action x]\nExec=/bin/false\n[Desktop Entry]\nExecutable=1\nExec[de]=x\n"
           "Exec = /usr/bin/vornik /min\n"
        << true << "/usr/bin/vornik /min";
    // The command line comes back with the same meaning but not the same text: without a blank in
    // the path the outer quotes are gone, while the quote and the backslash stay escaped.
    QTest::newRow("quote and backslash in the path")
        << QString::fromStdString(x11autostart::entry_text("\"/opt/a\\\"b\\\\c/vornik\" /min"))
        << true << "/opt/a\\\"b\\\\c/vornik /min";
    QTest::newRow("no Exec line") << "[Desktop Entry]\nName=x\n" << false << "";
    // The opening quote is never closed, so no command line may be given back, not even a partial
    // one.
    QTest::newRow("broken quoting") << "[Desktop Entry]\nExec=\"/usr/bin/vornik\n" << false << "";
}

void TestX11Parts::entryGivesBackItsCommandLine() {
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QString, commandLine);
    std::string out;
    QCOMPARE(x11autostart::command_line_of_entry(text.toStdString(), out), found);
    // When nothing is found, the test asks nothing of the output string.
    if (found) QCOMPARE(QString::fromStdString(out), commandLine);
}

void TestX11Parts::desktopStartsTheProgramOfTheEntry_data() {
    QTest::addColumn<QString>("folder");
    // GLib checks that the program exists before it turns "%%" into "%", so it refuses such
    // an entry; that row is checked by parsing the Exec line back alone.
    QTest::addColumn<bool>("byGio");
    // The slash makes two nested folders, and the double blank would shrink to one if the path
    // were ever split and joined again.
    QTest::newRow("blanks") << "my apps/a  b" << true;
    QTest::newRow("double quotes") << "say \"hi\"" << true;
    QTest::newRow("backquote") << "a`b`" << true;
    // The name must arrive as written; an expansion of $HOME anywhere on the way would start a
    // different path.
    QTest::newRow("dollar sign") << "$HOME x" << true;
    QTest::newRow("backslash") << "a\\b" << true;
    // The program name follows this folder, so in the full path the backslash stands before a
    // slash and not before the closing quote.
    QTest::newRow("backslash at the end of a name") << "a\\" << true;
    QTest::newRow("backslash before a quote") << "a\\\"b" << true;
    QTest::newRow("apostrophe and shell signs") << "it's <a>|&;*?#()~" << true;
    QTest::newRow("non-ASCII") << QString::fromUtf8("Программы Ёж") << true;
    QTest::newRow("percent sign") << "100% a" << false;
}

// A script is put into a folder with an awkward name, an entry is built for it, and the entry is
// read back in this process. Only then, for rows that allow it, does gio launch the entry, and the
// script reports how it was really started.
void TestX11Parts::desktopStartsTheProgramOfTheEntry() {
    QFETCH(QString, folder);
    QFETCH(bool, byGio);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString programDir = dir.path() + QLatin1Char('/') + folder;
    QVERIFY(QDir().mkpath(programDir));
    const QString program = programDir + QStringLiteral("/vornik");
    const QString out = dir.path() + QStringLiteral("/arguments");
    {
        // Stands in for the program: writes the path it was started by and its arguments.
        QFile script(program);
        // The block closes the file at its end, so the script is completely written before
        // anything tries to run it.
        QVERIFY(script.open(QIODevice::WriteOnly));
        // printf repeats its format for each argument, so the output is the path in $0 on one line
        // and then each argument on its own line.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$VORNIK_TEST_OUT\"\n");
    }
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const std::string commandLine =
        autostartCommandLine(program, PathStyle::Native).toUtf8().toStdString();
    const std::string text = x11autostart::entry_text(commandLine);
    std::string back;
    QVERIFY(x11autostart::command_line_of_entry(text, back));
    std::vector<std::string> args;
    // The leading newline keeps keys that merely end in "Exec=" from matching; the 6 skips that
    // newline and the five characters of "Exec=". The value is then cut at the next line end.
    const std::string line = text.substr(text.find("\nExec=") + 6);
    QVERIFY(x11autostart::parse_exec_value(line.substr(0, line.find('\n')), args));
    // Exactly two arguments show that the path stayed in one piece, whatever blanks or quotes it
    // contains.
    QCOMPARE(args.size(), size_t(2));
    QCOMPARE(QString::fromStdString(args[0]), program);
    QCOMPARE(QString::fromStdString(args[1]), QStringLiteral("/min"));
    if (!byGio) return;

    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) {
        // The parsing checks above have already passed at this point. A missing gio fails the run
        // on a CI machine, where a skipped test could go unnoticed, and only skips the row
        // elsewhere.
        if (qEnvironmentVariableIsSet("CI")) QFAIL("gio is missing (libglib2.0-bin)");
        QSKIP("gio is missing (libglib2.0-bin)");
    }
    const QString entry = dir.path() + QStringLiteral("/vornik.desktop");
    {
        // This block also closes its file, so gio reads a complete entry.
        QFile f(entry);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
    }
    QProcess launch;
    // setProcessEnvironment() replaces the whole environment, so the copy starts from the system's
    // one and adds the variable that the script inherits through gio.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORNIK_TEST_OUT"), out);
    launch.setProcessEnvironment(env);
    launch.setProcessChannelMode(QProcess::ForwardedChannels);
    launch.start(gio, {QStringLiteral("launch"), entry});
    // This is also false if gio could not be started at all.
    QVERIFY(launch.waitForFinished(10000));
    QCOMPARE(launch.exitCode(), 0);
    // gio starts the program and returns; the script's file appears when it has run.
    QFile result(out);
    QTRY_VERIFY_WITH_TIMEOUT(result.exists() && result.size() > 0, 10000);
    // The file may exist while it is only partly written, so the wait goes on until its expected
    // size: the path in UTF-8 bytes plus 6 for a newline, "/min" and another newline. Counting
    // QString characters would come out too small for the non-ASCII row. A longer output ends the
    // wait too and then fails the comparison.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(out).size() >= program.toUtf8().size() + 6, 10000);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(result.readAll()), program + QStringLiteral("\n/min\n"));
}

// A null QByteArray means that the variable is unset for the row. With neither variable set there
// is no folder to put the entry in, and the expected path is empty.
void TestX11Parts::entryPathFollowsXdgConfigHome_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("path");
    QTest::newRow("XDG_CONFIG_HOME")
        << QByteArray("/cfg") << QByteArray("/home/u") << "/cfg/autostart/pellox_mouse.desktop";
    QTest::newRow("unset") << QByteArray() << QByteArray("/home/u")
                           << "/home/u/.config/autostart/pellox_mouse.desktop";
    QTest::newRow("relative, so ignored") << QByteArray("cfg") << QByteArray("/home/u")
                                          << "/home/u/.config/autostart/pellox_mouse.desktop";
    QTest::newRow("nowhere") << QByteArray() << QByteArray() << "";
}

void TestX11Parts::entryPathFollowsXdgConfigHome() {
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, home);
    QFETCH(QString, path);
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME"), savedHome = qgetenv("HOME");
    // qputenv() with a null array would leave the variable set but empty, so null has to be turned
    // into qunsetenv().
    auto set = [](const char* name, const QByteArray& v) {
        if (v.isNull())
            qunsetenv(name);
        else
            qputenv(name, v);
    };
    set("XDG_CONFIG_HOME", config);
    set("HOME", home);
    // The path is fetched while the row's variables are in force, but compared only after the old
    // ones are back, as a failing QCOMPARE leaves the function and would pass the row's
    // environment on to the next one.
    const QString got = QString::fromStdString(x11autostart::entry_path());
    set("XDG_CONFIG_HOME", savedConfig.isEmpty() ? QByteArray() : savedConfig);
    set("HOME", savedHome);
    QCOMPARE(got, path);
}

QTEST_GUILESS_MAIN(TestX11Parts)
#include "test_x11_parts.moc"
