// A test program run by hand from the build tree runs as under ctest: the platform, the locale
// and the folder its tests need are built into it and taken here, before main.
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

struct RunAsUnderCtest {
    RunAsUnderCtest() {
#ifdef SONIVEX_TEST_QPA_PLATFORM
        setenv("QT_QPA_PLATFORM", SONIVEX_TEST_QPA_PLATFORM, 0);  // a platform the caller chose stays
#endif
#ifdef SONIVEX_TEST_LC_ALL
        setenv("LC_ALL", SONIVEX_TEST_LC_ALL, 1);
#endif
#ifdef SONIVEX_TEST_RUN_DIR
        if (chdir(SONIVEX_TEST_RUN_DIR) != 0) std::perror("cannot change to " SONIVEX_TEST_RUN_DIR);
#endif
    }
};

const RunAsUnderCtest runAsUnderCtest;

}  // namespace
