// What the Windows test program has the engine's run action open: a program without a console
// window (so that starting it moves no keyboard focus) that leaves "<its own path>.opened".
#include "win_api.h"

#include <cstdio>
#include <string>

int main() {
    std::wstring path(4096, L'\0');
    path.resize(w::GetModuleFileNameW(nullptr, &path[0], 4095));
    FILE* f = _wfopen((path + L".opened").c_str(), L"wb");
    if (!f) return 1;
    std::fclose(f);
    return 0;
}
