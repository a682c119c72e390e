#pragma once
// A process that holds a password (a server's, from PGPASSWORD or a pgpass file libpq read) is
// kept out of core dumps, and other processes of the same user cannot read its memory.

// prctl(PR_SET_DUMPABLE, 0): for the rest of the process's life. False when refused.
bool KeepOutOfCoreDumps();

// True when PGPASSWORD is set: the password is in the process's environment, so in its memory.
bool PasswordInEnvironment();
