#pragma once
// What a store's schema must be, derived from the schema's steps themselves: the steps up to a
// version applied to an empty in-memory SQLite database, and its objects read back. A store
// holding anything else (a trigger, a view, an extra index or column) is not one to write into.
// Internal to store/.

#include <QSqlDatabase>
#include <QStringList>

#include <optional>
#include <string>

// Every object of an SQLite database, one line each: type, name, table and its SQL with runs of
// white space as one space; sorted. SQLite's own statistics tables are left out. nullopt when the
// query fails.
std::optional<QStringList> SqliteSchemaObjects(QSqlDatabase& db);

// The objects of a store of `version` (0: none).
const QStringList& ExpectedSchemaObjects(int version);

// "table.column" for every column of every table of a store of `version`, sorted.
const QStringList& ExpectedSchemaColumns(int version);

// Why the SQLite store's objects differ from those of `version`; nullopt when they are the same.
std::optional<std::string> SqliteSchemaFault(QSqlDatabase& db, int version);

// Why the server's tables of `version` are not as the steps make them: a column other than the
// steps', or a trigger or a rule on one of them. Tables of other names are left alone: a lab's
// database may hold them.
std::optional<std::string> ServerSchemaFault(QSqlDatabase& db, int version);
