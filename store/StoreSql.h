#pragma once
// What the files of the store that speak SQL share: text and null values for Qt SQL, the
// problem an error means, a statement prepared once per connection, and a body run as one
// transaction. Internal to store/.

#include "store/SessionStore.h"
#include "store/StoredWords.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

inline QVariant NullDouble() { return QVariant(QMetaType::fromType<double>()); }
inline QVariant NullInt() { return QVariant(QMetaType::fromType<int>()); }
inline QVariant NullLong() { return QVariant(QMetaType::fromType<qlonglong>()); }
inline QVariant NullText() { return QVariant(QMetaType::fromType<QString>()); }
inline QVariant Long(int64_t value) { return QVariant::fromValue<qlonglong>(value); }

template <typename T>
QVariant OrNull(const std::optional<T>& value, QVariant null) {
    return value ? QVariant::fromValue(*value) : null;
}

inline std::optional<double> OptionalDouble(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    return value.toDouble();
}

// Held while a Qt SQL connection is added or removed: Qt's list of them is not safe for threads.
std::mutex& QtConnectionListLock();
// Empty when a participant's code read from a store could have been recorded by the program;
// else what is wrong with it.
inline constexpr size_t kLongestFileName = 255;  // bytes
std::string StoredParticipantProblem(const std::string& code, SessionState state);

// SQLite's primary result codes and PostgreSQL's disk_full, as Qt reports them.
StoreProblem ProblemOf(const QSqlError& error);
// The driver's words, with any password taken out.
std::string TextOf(const QSqlError& error);

// Prepared once per connection and kept: the writer runs thousands of these in a study.
class PreparedStatements {
public:
    explicit PreparedStatements(const QSqlDatabase& db) : m_db(db) {}
    // Forward only: rows read once, in order, and not kept (set when the statement is first made).
    QSqlQuery& Get(const char* sql, bool forwardOnly = false);
    // Binds and runs one statement, the values in column order; false with *error set on a fault.
    bool Run(const char* sql, std::initializer_list<QVariant> values, QSqlError* error);
    // Lets go of the connection, so that it can end before the statements do.
    void Detach() { m_db = QSqlDatabase(); }

private:
    QSqlDatabase m_db;
    std::map<const char*, QSqlQuery> m_prepared;
};

// Binds and runs one prepared statement; the values in column order.
bool Run(QSqlQuery& query, std::initializer_list<QVariant> values);

// Runs body(&error) in one transaction: committed when it returns true, rolled back otherwise,
// with *problem and *reason set from the error.
template <typename Body>
bool InTransaction(QSqlDatabase& db, Body body, StoreProblem* problem, std::string* reason) {
    QSqlError error;
    if (!db.transaction()) {
        error = db.lastError();
    } else if (QSqlError bodyError; !body(&bodyError)) {
        error = bodyError;
        if (db.isOpen()) db.rollback();  // a server gone takes the transaction with it
    } else if (!db.commit()) {
        error = db.lastError();
        if (db.isOpen()) db.rollback();
    } else {
        return true;
    }
    *problem = ProblemOf(error);
    *reason = TextOf(error);
    return false;
}
