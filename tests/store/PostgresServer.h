/*
 * Runs a throwaway database server for as long as one object lives. Tests reach it through the
 * store's connection settings or through psql, which checks the data without the store's own code.
 * The constructor has to create the cluster before it starts the server; everything later finds
 * the server by its socket folder. Both ways of stopping read the pid afresh from the data folder,
 * so the destructor does nothing more once the server is gone.
 */
#pragma once
// A real PostgreSQL 15 server of the test's own: initdb into a temporary folder, its own socket
// folder, no TCP port, stopped by its pid. initdb and the server refuse root: they run as the
// postgres user, in folders it owns. With a password, connections must give it (scram-sha-256).

#include "store/SessionStore.h"
#include "tests/store/SilentServer.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

class PostgresServer {
public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin/";

    explicit PostgresServer(const QString& folder, const QString& password = QString())
        : m_data(folder + "/data"), m_socket(folder + "/socket"), m_password(password) {
        // The folder changes owner first, because mkdir already runs as postgres and must be able
        // to write there.
        QProcess::execute("chown", {"postgres", folder});
        QProcess::execute("runuser", {"-u", "postgres", "--", "mkdir", m_data, m_socket});
        QStringList initdb{QString(kBin) + "initdb", "-D", m_data, "-U", "sonivex"};
        if (password.isEmpty()) {
            initdb << "-A"
                   << "trust";
        } else {
            // initdb runs without a terminal to ask at, so it reads the password from a file. The
            // file is closed before initdb starts, which flushes what QFile still buffers.
            const QString file = folder + "/password";
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(password.toUtf8() + "\n");
            out.close();
            QProcess::execute("chown", {"postgres", file});
            initdb << "-A"
                   << "scram-sha-256"
                   << "--pwfile=" + file;
        }
        Run(initdb);
        // With -w, pg_ctl returns only once the server takes connections, so a test can connect
        // right after construction. The -o text is split into options again, so the socket path
        // must hold no spaces.
        Run({QString(kBin) + "pg_ctl", "-D", m_data, "-o", "-k " + m_socket + " -c listen_addresses=''", "-w", "-l",
             m_data + "/log", "start"});
    }
    ~PostgresServer() {
        QFile pidFile(m_data + "/postmaster.pid");
        if (!pidFile.open(QIODevice::ReadOnly)) return;
        const pid_t pid = pidFile.readLine().trimmed().toInt();
        // A pid of 0 or below would signal a whole process group, and an unreadable line gives 0.
        // SIGINT asks for a fast shutdown, which does not wait for clients to leave.
        if (pid <= 0 || kill(pid, SIGINT) != 0) return;
        // Signal 0 only asks whether the process exists. The server is no child of this process,
        // so waitpid cannot serve; the wait ends after 200 times 25 ms, 5 seconds.
        for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Ends the server at once, as a crash does (an immediate shutdown: its processes quit without
    // finishing anything and drop every connection).
    void KillNow() {
        QFile pidFile(m_data + "/postmaster.pid");
        if (!pidFile.open(QIODevice::ReadOnly)) return;
        const pid_t pid = pidFile.readLine().trimmed().toInt();
        if (pid <= 0 || kill(pid, SIGQUIT) != 0) return;
        // Waits up to 10 seconds, so that a test normally goes on only when the server is really
        // gone.
        for (int i = 0; i < 400 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // A copy's destructor would stop the server that the other object still uses.
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // The password is not filled in: for a server made with one, the caller has to supply it.
    StoreConnection Connection() const {
        StoreConnection c;
        c.driver = "QPSQL";
        c.database = "postgres";
        c.host = m_socket.toStdString();
        c.user = "sonivex";
        return c;
    }
    std::string Url() const { return SocketFolderUrl(m_socket); }
    const QString& SocketFolder() const { return m_socket; }

    // Statements separated by ";\n", through psql; SQLite's PRAGMAs are left out.
    void Sql(const std::string& script, const QString& database = "postgres") {
        // Each piece gets a psql run, and so a session, of its own: SET or BEGIN does not carry
        // over to the next. A semicolon without a line break after it does not split.
        for (const QString& statement : QString::fromStdString(script).split(";\n", Qt::SkipEmptyParts)) {
            if (statement.trimmed().startsWith("PRAGMA")) continue;
            Run({QString(kBin) + "psql", "-h", m_socket, "-U", "sonivex", "-d", database, "-v", "ON_ERROR_STOP=1", "-q",
                 "-c", statement});
        }
    }
    // The first column of a query's rows, through psql.
    std::vector<std::string> Column(const std::string& sql, const QString& database = "postgres") {
        // Unlike Run, this keeps the error output apart, so that a notice cannot pass for a row.
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start("runuser", {"-u", "postgres", "--", QString(kBin) + "psql", "-h", m_socket, "-U", "sonivex", "-d",
                                  database, "-At", "-c", QString::fromStdString(sql)});
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        std::vector<std::string> rows;
        // An empty string or a NULL prints an empty line and is dropped here, so there may be
        // fewer entries than rows.
        for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) rows.push_back(line.toStdString());
        return rows;
    }

private:
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // libpq reads this variable, and runuser passes it on to psql, which would otherwise ask
        // for the password.
        if (!m_password.isEmpty()) environment.insert("PGPASSWORD", m_password);
        return environment;
    }
    // A failed ASSERT leaves only this method: the test is marked failed, but the caller goes on
    // to its next command.
    void Run(const QStringList& command) {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("runuser", QStringList{"-u", "postgres", "--"} + command);
        ASSERT_TRUE(process.waitForStarted()) << command.join(' ').toStdString();
        ASSERT_TRUE(process.waitForFinished(60000)) << command.join(' ').toStdString();
        ASSERT_EQ(process.exitCode(), 0) << command.join(' ').toStdString() << "\n" << process.readAll().toStdString();
    }
    QString m_data, m_socket, m_password;
};
