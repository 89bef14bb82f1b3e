// vornik_check <engine library>: reads a UTF-8 script from standard input, runs it once
// through the library's check_script and exits with 10 when it ran to its end, 11 when it
// failed, 12 when the library or its check_script is missing, 13 when the library found no
// Python runtime. Codes of their own, so that a
// script ending the process itself (os._exit) is not taken for a pass. The script's own
// output and error messages go to standard error.

#include "engine.h"

#include <QByteArray>
#include <QFile>
#include <QLibrary>
#include <QString>

#include <cstdio>

namespace {
constexpr int kPassed = 10, kFailed = 11, kMissing = 12, kNoRuntime = 13;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vornik_check <engine library>\n");
        return kMissing;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return kMissing;
    const QByteArray script = in.readAll();

    QLibrary library(QString::fromLocal8Bit(argv[1]));
    if (!library.load()) return kMissing;
    const auto check = reinterpret_cast<check_script_fn>(library.resolve("check_script"));
    if (!check) return kMissing;
    const int result = check(script.constData());
    std::fflush(stdout);
    if (result == ENGINE_SCRIPT_NO_RUNTIME) return kNoRuntime;
    return result == 0 ? kPassed : kFailed;
}
