#include "store/StoreSql.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstdlib>

StoreProblem ProblemOf(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    bool numeric = false;
    const int sqliteCode = code.toInt(&numeric) & 0xFF;
    if (numeric) {
        if (sqliteCode == 13) return StoreProblem::DiskFull;  // SQLITE_FULL
        if (sqliteCode == 26) return StoreProblem::NotADatabase;
        if (sqliteCode == 11) return StoreProblem::Damaged;  // SQLITE_CORRUPT
    }
    if (code == "53100") return StoreProblem::DiskFull;
    // A failed commit comes without a code, with SQLite's words only.
    const QString text = error.databaseText();
    if (text.contains("disk is full")) return StoreProblem::DiskFull;
    if (text.contains("not a database")) return StoreProblem::NotADatabase;
    if (text.contains("malformed")) return StoreProblem::Damaged;
    return StoreProblem::CannotOpen;
}

// libpq's messages never repeat a password, but a driver may quote its connection options: a
// password=... there is taken out. PGPASSWORD's value is taken out only where a message quotes it
// whole: replaced wherever it occurs, a short one would show itself ("c*****nnecti*****n").
std::string TextOf(const QSqlError& error) {
    QString text = error.databaseText();
    if (text.isEmpty()) text = error.driverText();
    // libpq's words run over several lines (a detail, a hint, why a connection ended): one line.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = line.simplified();
    lines.removeAll(QString());
    text = lines.join(QStringLiteral("; "));
    if (text.endsWith(QStringLiteral(" ()"))) text.chop(3);  // Qt's driver adds the code, also when there is none
    static const QRegularExpression assignment(QStringLiteral("password\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|\\S*)"),
                                               QRegularExpression::CaseInsensitiveOption);
    text.replace(assignment, QStringLiteral("password=*****"));
    if (const char* secret = std::getenv("PGPASSWORD"); secret != nullptr && *secret != '\0') {
        const QString password = QString::fromLocal8Bit(secret);
        for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
            text.replace(quote + password + quote, quote + QStringLiteral("*****") + quote);
        }
    }
    return S(text);
}

QSqlQuery& PreparedStatements::Get(const char* sql, bool forwardOnly) {
    auto found = m_prepared.find(sql);
    if (found != m_prepared.end()) return found->second;
    QSqlQuery& query = m_prepared.emplace(sql, QSqlQuery(m_db)).first->second;
    query.setForwardOnly(forwardOnly);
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
