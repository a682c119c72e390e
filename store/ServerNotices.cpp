#include "store/ServerNotices.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

#include <cstring>

namespace {

void Ignore(void*, const char*) {}

}  // namespace

void KeepServerNoticesOffStderr(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt's driver names the type as libpq's struct or its typedef, by version.
    if (!handle.isValid() ||
        (std::strcmp(handle.typeName(), "PGconn*") != 0 && std::strcmp(handle.typeName(), "pg_conn*") != 0))
        return;
    if (PGconn* connection = *static_cast<PGconn* const*>(handle.data()))
        PQsetNoticeProcessor(connection, Ignore, nullptr);
}
