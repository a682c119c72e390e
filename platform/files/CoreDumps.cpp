/*
 * Turns off the process's dumpable flag; an empty PGPASSWORD counts as no password.
 */
#include "platform/files/CoreDumps.h"

#include <cstdlib>
#include <sys/prctl.h>

bool KeepOutOfCoreDumps() { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

bool PasswordInEnvironment() {
    const char* password = std::getenv("PGPASSWORD");
    return password != nullptr && *password != '\0';
}
