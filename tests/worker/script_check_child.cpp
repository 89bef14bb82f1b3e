// Runs check_script of engine.so on each argument in turn and prints each result on a line of
// its own, then "alive": the script tests start it with an environment of its own, in which
// the interpreter may be unable to start.
#include "engine.h"
#include "modules.h"

#include <cstdio>

int main(int argc, char** argv) {
    testing_support::Module engine(QStringLiteral("engine"));
    const auto check = engine.resolve<check_script_fn>("check_script");
    if (!check) {
        std::fprintf(stderr, "engine.so or check_script missing: %s\n", qPrintable(engine.error()));
        return 2;
    }
    for (int i = 1; i < argc; ++i) std::printf("%d\n", check(argv[i]));
    std::printf("alive\n");
    return 0;
}
