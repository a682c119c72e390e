/*
 * Checks a store's schema against a reference built by running the program's own schema steps in a
 * scratch SQLite database. ShapeOf builds that reference once for each version and keeps it for
 * the life of the process. SqliteSchemaFault compares whole objects, SQL text included.
 * ServerSchemaFault compares only column names, then looks for triggers and rules, since the
 * server's catalog does not hold SQLite's SQL text. Both return a phrase for the message, or
 * nullopt when nothing differs.
 */
#include "store/SchemaShape.h"

#include "store/StoreSchema.h"
#include "store/StoreSql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace {

// Gives every scratch connection a name of its own, because addDatabase replaces an existing
// connection of the same name.
std::atomic<int> g_shapeCounter{0};

struct Shape {
    QStringList objects;
    QStringList columns;
};

// A fresh in-memory database made by the steps up to `version`.
Shape MakeShape(int version) {
    Shape shape;
    const QString name = QStringLiteral("sonivex-schema-shape-%1").arg(++g_shapeCounter);
    {
        // The inner scope destroys db, and the query before it, ahead of removeDatabase below; Qt
        // warns about a connection that is still in use when it is removed.
        QSqlDatabase db;
        {
            // Held only while Qt's list of connections changes, here and at the removal, not while
            // the statements run.
            const std::lock_guard<std::mutex> guard(QtConnectionListLock());
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        }
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            QSqlQuery query(db);
            for (const SchemaStep& step : SchemaSteps()) {
                // Stopping at the first newer step relies on SchemaSteps() being in ascending
                // order of version.
                if (step.version > version) break;
                for (const char* sql : step.statements) query.exec(QString::fromLatin1(sql));
            }
            if (auto objects = SqliteSchemaObjects(db)) shape.objects = *objects;
            query.exec(
                QStringLiteral("SELECT m.name || '.' || p.name FROM sqlite_master m, pragma_table_info(m.name) p"
                               " WHERE m.type = 'table'"));
            while (query.next()) shape.columns << query.value(0).toString();
            shape.columns.sort();
        }
        db.close();
    }
    const std::lock_guard<std::mutex> guard(QtConnectionListLock());
    QSqlDatabase::removeDatabase(name);
    return shape;
}

// The returned reference stays good until exit: a std::map does not move its entries when others
// are added, and nothing erases one. The lock is held while a shape is built, so two threads
// cannot build the same version twice. Do not call this while holding QtConnectionListLock(),
// which MakeShape takes and which is not recursive.
const Shape& ShapeOf(int version) {
    static std::mutex lock;
    static std::map<int, Shape> shapes;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = shapes.find(version);
    if (found == shapes.end()) found = shapes.emplace(version, MakeShape(version)).first;
    return found->second;
}

// The first line of `a` missing from `b`, for the message.
QString FirstMissing(const QStringList& a, const QStringList& b) {
    for (const QString& line : a)
        if (!b.contains(line)) return line;
    return {};
}

}  // namespace

std::optional<QStringList> SqliteSchemaObjects(QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) return std::nullopt;
    QStringList objects;
    while (query.next()) {
        const QString name = query.value(1).toString();
        // ANALYZE creates these tables, so a store it was run on still compares equal.
        if (query.value(0).toString() == QLatin1String("table") && name.startsWith(QLatin1String("sqlite_stat")))
            continue;
        // An index SQLite makes by itself, for a UNIQUE constraint for instance, has NULL as its
        // SQL, so its line ends in an empty field.
        objects << QStringList{query.value(0).toString(), name, query.value(2).toString(),
                               query.value(3).toString().simplified()}
                       .join(QLatin1Char('\t'));
    }
    // Sorting lets callers compare two lists with ==, whatever order the objects were created in.
    objects.sort();
    return objects;
}

const QStringList& ExpectedSchemaObjects(int version) { return ShapeOf(version).objects; }

const QStringList& ExpectedSchemaColumns(int version) { return ShapeOf(version).columns; }

std::optional<std::string> SqliteSchemaFault(QSqlDatabase& db, int version) {
    const std::optional<QStringList> found = SqliteSchemaObjects(db);
    if (!found) return "its schema cannot be read: " + db.lastError().text().toStdString();
    const QStringList& expected = ExpectedSchemaObjects(version);
    if (*found == expected) return std::nullopt;
    // An object of a name the steps make but of other SQL, or one missing, is "not as made".
    const QString extra = FirstMissing(*found, expected);
    // An object only the store has is reported before one it lacks. An index with altered SQL
    // shows up as extra, but its type and name are among the expected lines, so the message is
    // "not as the program makes it"; a trigger of an unknown name gets "never makes".
    const QStringList parts = (extra.isEmpty() ? FirstMissing(expected, *found) : extra).split(QLatin1Char('\t'));
    // The closing tab makes the whole name match: "table answers" must not be found in the line of
    // a table named "answers_old".
    const QString typeAndName = parts.value(0) + QLatin1Char('\t') + parts.value(1) + QLatin1Char('\t');
    const bool known =
        std::any_of(expected.begin(), expected.end(), [&](const QString& o) { return o.startsWith(typeAndName); });
    const std::string object = parts.value(0).toStdString() + " " + parts.value(1).toStdString();
    if (!extra.isEmpty() && !known) return "an object the program never makes: " + object;
    return "the " + object + " is not as the program makes it";
}

std::optional<std::string> ServerSchemaFault(QSqlDatabase& db, int version) {
    QStringList tables;
    for (const QString& column : ExpectedSchemaColumns(version)) {
        const QString table = column.section(QLatin1Char('.'), 0, 0);
        if (!tables.contains(table)) tables << table;
    }
    const QString list = QLatin1String("'") + tables.join(QLatin1String("', '")) + QLatin1String("'");
    // The names are the steps' own, never a value from outside.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT table_name || '.' || column_name FROM information_schema.columns"
                                   " WHERE table_schema = current_schema() AND table_name IN (%1)")
                        .arg(list)))
        return "its schema cannot be read: " + query.lastError().text().toStdString();
    QStringList columns;
    while (query.next()) columns << query.value(0).toString();
    // Both sides are sorted by Qt, so the server's collation cannot make equal lists look
    // different.
    columns.sort();
    if (columns != ExpectedSchemaColumns(version)) {
        QString odd = FirstMissing(columns, ExpectedSchemaColumns(version));
        if (odd.isEmpty()) odd = FirstMissing(ExpectedSchemaColumns(version), columns);
        return "the column " + odd.toStdString() + " is not as the program makes it";
    }
    // arg() fills in both places marked %1, so the triggers and the rules are looked up for the
    // same tables. The first row is enough for a fault.
    if (!query.exec(QStringLiteral("SELECT event_object_table || ': trigger ' || trigger_name"
                                   " FROM information_schema.triggers WHERE event_object_schema = current_schema()"
                                   " AND event_object_table IN (%1)"
                                   " UNION ALL SELECT tablename || ': rule ' || rulename FROM pg_rules"
                                   " WHERE schemaname = current_schema() AND tablename IN (%1)")
                        .arg(list)))
        return "its schema cannot be read: " + query.lastError().text().toStdString();
    if (query.next()) return "an object the program never makes: " + query.value(0).toString().toStdString();
    return std::nullopt;
}
