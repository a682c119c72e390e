#pragma once
// What the store's tests share: a folder of their own, a file's bytes, SQL run on a file
// directly, and a tiny filesystem mounted over a folder.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mount.h>

#include "store/SessionEvents.h"

#include <ostream>

// Events print as their sequence number and kind, not as bytes.
inline void PrintTo(const LoggedEvent& e, std::ostream* out) { *out << "#" << e.seq << " kind " << e.event.index(); }

// A whole text as a number, read with a full stop whatever the locale.
inline double Number(const std::string& text) {
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size()) << "not a number: " << text;
    return value;
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs statements separated by ";\n" on an SQLite file through a connection of its own.
inline void RunSql(const std::string& file, const std::string& script) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "test-sql");
        db.setDatabaseName(QString::fromStdString(file));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery query(db);
        for (const QString& statement : QString::fromStdString(script).split(";\n", Qt::SkipEmptyParts)) {
            if (statement.trimmed().isEmpty()) continue;
            ASSERT_TRUE(query.exec(statement))
                << statement.toStdString() << ": " << query.lastError().text().toStdString();
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("test-sql");
}

// The first column of every row of a query on an SQLite file.
inline std::vector<std::string> QueryColumn(const std::string& file, const std::string& sql) {
    std::vector<std::string> values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "test-query");
        db.setDatabaseName(QString::fromStdString(file));
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(QString::fromStdString(sql))) << query.lastError().text().toStdString();
        while (query.next()) values.push_back(query.value(0).toString().toStdString());
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("test-query");
    return values;
}

class StoreFolder : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_mounted) umount2(folder.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    std::string Path(const char* name) const { return (folder.path() + "/" + name).toStdString(); }

    // A tmpfs of the given size over the folder; the tests run as root. A failed mount fails.
    void MountTiny(const char* options) {
        ASSERT_EQ(mount("tmpfs", folder.path().toLocal8Bit().constData(), "tmpfs", 0, options), 0)
            << "cannot mount a tmpfs: " << std::strerror(errno);
        m_mounted = true;
    }
    void RemountReadOnly(const char* options) {
        ASSERT_EQ(mount(nullptr, folder.path().toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY, options), 0)
            << std::strerror(errno);
    }

    QTemporaryDir folder;
    bool m_mounted = false;
};
