#pragma once
// A server's notices and warnings (a table there already, a connection ended by a shutdown) are
// not printed: libpq would put the server's words on stderr as they come, beside our own line
// that says what happened. Internal to store/.

#include <QSqlDatabase>

// For a PostgreSQL connection that is open; nothing for any other.
void KeepServerNoticesOffStderr(const QSqlDatabase& db);
