// Prints the backend this process's platform layer chose.
#include "platform.h"

#include <cstdio>

int main() {
    std::printf("%s\n", plat::backend_name());
    return 0;
}
