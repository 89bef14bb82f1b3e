// Settings files holding anything: every file reads, the language and model are never empty,
// and what was read is written back and read again unchanged.
#include "settings_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

QTemporaryDir* g_dir = nullptr;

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
    // A file in UTF-16 or UTF-32 (the reader detects their byte order marks) can decode to a
    // lone surrogate, which UTF-8 cannot carry; compare what UTF-8 can.
    const auto carried = [](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        return QString::fromUtf8(utf8.constData(), utf8.size()); // NULs included
    };
    require(again.language == carried(read.language), "language kept");
    require(again.model == carried(read.model), "model kept");
    require(again.hintLevel == read.hintLevel, "hint level kept");
    require(again.spare == read.spare, "spare value kept");
    return 0;
}
