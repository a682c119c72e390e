#pragma once
// A server that hangs: in a socket folder, where PostgreSQL's socket would be, a socket that
// takes connections and never says a word; closed with the object. And the URL of a socket
// folder, with or without a server in it.

#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

inline std::string SocketFolderUrl(const QString& folder) {
    return "postgresql://sonivex@" + QUrl::toPercentEncoding(folder).toStdString() + "/postgres";
}

class SilentServer {
public:
    explicit SilentServer(const QString& folder) : m_socket(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder + "/.s.PGSQL.5432").toStdString();
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        EXPECT_EQ(listen(m_socket, 8), 0) << std::strerror(errno);
    }
    ~SilentServer() { close(m_socket); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

private:
    int m_socket;
};
