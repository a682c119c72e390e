#include "store/StoreSql.h"

#include <QRegularExpression>

#include <cstdlib>

StoreProblem ProblemOf(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    bool numeric = false;
    const int sqliteCode = code.toInt(&numeric) & 0xFF;
    if (numeric) {
        if (sqliteCode == 13) return StoreProblem::DiskFull;  // SQLITE_FULL
        if (sqliteCode == 26) return StoreProblem::NotADatabase;
        if (sqliteCode == 11) return StoreProblem::Damaged;   // SQLITE_CORRUPT
    }
    if (code == "53100") return StoreProblem::DiskFull;
    // A failed commit comes without a code, with SQLite's words only.
    const QString text = error.databaseText();
    if (text.contains("disk is full")) return StoreProblem::DiskFull;
    if (text.contains("not a database")) return StoreProblem::NotADatabase;
    if (text.contains("malformed")) return StoreProblem::Damaged;
    return StoreProblem::CannotOpen;
}

// libpq's messages do not repeat a password, but a driver may quote its connection string: the
// password in the environment and any password=... are taken out of every text we pass on.
std::string TextOf(const QSqlError& error) {
    QString text = error.databaseText();
    if (text.isEmpty()) text = error.driverText();
    static const QRegularExpression assignment(QStringLiteral("password\\s*=\\s*('[^']*'|\\S*)"),
                                               QRegularExpression::CaseInsensitiveOption);
    text.replace(assignment, QStringLiteral("password=*****"));
    if (const char* secret = std::getenv("PGPASSWORD"); secret != nullptr && *secret != '\0') {
        text.replace(QString::fromLocal8Bit(secret), QStringLiteral("*****"));
    }
    return S(text);
}

QSqlQuery& PreparedStatements::Get(const char* sql) {
    auto found = m_prepared.find(sql);
    if (found != m_prepared.end()) return found->second;
    QSqlQuery& query = m_prepared.emplace(sql, QSqlQuery(m_db)).first->second;
    query.prepare(QString::fromLatin1(sql));
    return query;
}

bool Run(QSqlQuery& query, std::initializer_list<QVariant> values) {
    int i = 0;
    for (const QVariant& value : values) query.bindValue(i++, value);
    return query.exec();
}

bool PreparedStatements::Run(const char* sql, std::initializer_list<QVariant> values, QSqlError* error) {
    QSqlQuery& query = Get(sql);
    if (::Run(query, values)) return true;
    *error = query.lastError();
    return false;
}
