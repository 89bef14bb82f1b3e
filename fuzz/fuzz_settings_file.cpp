// Settings files holding anything: every file reads, the language and model are never empty,
// and what was read is written back and read again unchanged. The same bytes taken as UTF-16
// values to write (line breaks, lone surrogates, U+FEFF and all) read back as written again.
#include "fuzz_require.h"
#include "settings_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir* g_dir = nullptr;

// A value written and read back: what UTF-8 carries (a lone surrogate becomes "?"), without
// CR and LF, the language without a leading U+FEFF, and the default for what is left empty.
QString expectedBack(const QString& value, bool first, const char* fallback) {
    // A leading character keeps fromUtf8 from taking a U+FEFF of the value for a BOM.
    // (With its size: the QByteArray overload stops at a NUL.)
    const QByteArray utf8 = QByteArray("x") + value.toUtf8();
    QString out = QString::fromUtf8(utf8.constData(), utf8.size()).mid(1);
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    if (first)
        while (out.startsWith(QChar(0xFEFF))) out.remove(0, 1);
    return out.isEmpty() ? QString::fromLatin1(fallback) : out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    g_dir = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = g_dir->path() + QStringLiteral("/nuv.ini");
    {
        QFile f(file);
        require(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "settings file written");
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const SettingsValues read = readSettingsFile(file);
    require(!read.language.isEmpty() && !read.model.isEmpty(), "language and model never empty");
    require(writeSettingsFile(file, read), "settings file rewritten");
    const SettingsValues again = readSettingsFile(file);
    require(again.language == read.language, "language kept");
    require(again.model == read.model, "model kept");
    require(again.hintLevel == read.hintLevel, "hint level kept");
    require(again.spare == read.spare, "spare value kept");

    // Values the program is given to save read back as the file can hold them.
    const QString units(reinterpret_cast<const QChar*>(data), int(size / 2));
    SettingsValues given;
    given.language = units.left(units.size() / 2);
    given.model = units.mid(units.size() / 2);
    require(writeSettingsFile(file, given), "given values written");
    const SettingsValues held = readSettingsFile(file);
    require(held.language == expectedBack(given.language, true, "rus"), "given language read back");
    require(held.model == expectedBack(given.model, false, "default"), "given model read back");
    return 0;
}
