// Model files holding anything: every file reads, each "keyx=" value parses, and what is read
// comes from the file's own lines.
#include "fuzz_require.h"
#include "model_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Made once and shared by all runs; each run rewrites the one file in it, so the listing must show
// exactly that name.
QTemporaryDir* g_dir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    g_dir = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString dir = g_dir->path();
    {
        // The inner scope closes the file, which flushes it before it is read back. Truncate keeps
        // the tail of a longer earlier input out.
        QFile f(dir + QStringLiteral("/fuzz.um"));
        require(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "model file written");
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    require(modelFileNames(dir) == QStringList{QStringLiteral("fuzz.um")}, "the file is listed");
    const ModelFile m = readModelFile(dir, QStringLiteral("fuzz.um"));
    require(m.opened, "the file opens");
    // The last line may lack a newline, hence + 1: "a\nb" counts as 2 and an empty file as 1.
    const int lines =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)).count('\n') + 1;
    require(m.keys.size() <= lines, "no more keys than lines");
    for (const QString& value : m.keys) {
        const ModelKey k = parseModelKey(value);
        // The result is dropped: any code, however odd, just has to be handled without a crash.
        buttonShapeSuffix(k.code);
    }
    styleUrl(m.image);
    styleUrl(m.logo);
    return 0;
}
