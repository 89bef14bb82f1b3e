#pragma once
// The main of a test that needs a real X server: starts a private Xvfb on a display it picks
// itself (-displayfd, so parallel tests never collide), gives the test its own runtime folder
// (XDG_RUNTIME_DIR, where the program keeps its instance record), runs the test class on the
// xcb platform and stops the server.
//
//   VORNIK_XVFB_TEST_MAIN(TestStartup)

#include <QApplication>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ui_support {

class PrivateXvfb {
public:
    PrivateXvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~PrivateXvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A runtime folder of the test's own, removed at the end.
class PrivateRuntimeDir {
public:
    PrivateRuntimeDir() {
        char pattern[] = "/tmp/vornik-rt-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
        chmod(path_.c_str(), 0700);
    }
    ~PrivateRuntimeDir() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

template <typename Test> int runOnXvfb(int argc, char** argv) {
    PrivateXvfb xvfb;
    if (xvfb.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    PrivateRuntimeDir runtime;
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        Test test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

} // namespace ui_support

#define VORNIK_XVFB_TEST_MAIN(Test)                                                                \
    int main(int argc, char** argv) {                                                              \
        return ui_support::runOnXvfb<Test>(argc, argv);                                            \
    }
