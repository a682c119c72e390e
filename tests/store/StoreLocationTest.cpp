// Where a store is: a file, or a server URL as libpq writes it, never with a password.
#include "store/StoreLocation.h"

#include <gtest/gtest.h>

namespace {

// Parses tables of store names and compares the resulting connection, or the reason for refusing
// it. Accepted URLs are checked field by field, then printed by ServerUrl and parsed again by
// ServerConnection, so that printer and parser must agree. Refused URLs must give no connection,
// and an error with the expected reason but without the password text. Every case has its own
// error string, so a message cannot leak from one case into the next.
TEST(StoreLocation, ServerUrlsNameTheirHostPortUserAndDatabase) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* user;
        const char* database;
        const char* options;
    };
    // A port of -1 and an empty user mean that the URL gave none. The escaped host decodes to a
    // folder path, the form libpq uses for a Unix socket. The row with nothing between the second
    // and third slash takes host, port and user from the query, where %20 becomes a space.
    const Case cases[] = {
        {"postgresql://lab.example.org/study", "lab.example.org", -1, "", "study", ""},
        {"postgres://ann@lab.example.org:6543/study", "lab.example.org", 6543, "ann", "study", ""},
        {"postgresql://%2Fvar%2Frun%2Fpostgresql/lab", "/var/run/postgresql", -1, "", "lab", ""},
        {"postgresql:///lab?host=/tmp/pg%20socket&port=5433&user=ann", "/tmp/pg socket", 5433, "ann", "lab", ""},
        {"POSTGRESQL://[::1]:5432/d?sslmode=require", "::1", 5432, "", "d", "sslmode=require"},
        {"postgresql://h/%D0%BB%D0%B0%D0%B1", "h", -1, "", "лаб", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto connection = StoreLocation(c.url, &error);
        // ASSERT rather than EXPECT, because the lines below dereference the connection.
        ASSERT_TRUE(connection) << c.url << ": " << error;
        EXPECT_EQ(connection->driver, "QPSQL") << c.url;
        EXPECT_EQ(connection->host, c.host) << c.url;
        EXPECT_EQ(connection->port, c.port) << c.url;
        EXPECT_EQ(connection->user, c.user) << c.url;
        EXPECT_EQ(connection->database, c.database) << c.url;
        EXPECT_EQ(connection->options, c.options) << c.url;
        // The URL pushes are recorded under names the same server.
        const auto again = ServerConnection(ServerUrl(*connection), &error);
        ASSERT_TRUE(again) << ServerUrl(*connection) << ": " << error;
        // Driver and options are outside this comparison, which covers the four fields that say
        // where the database is and who connects.
        EXPECT_EQ(std::tie(again->host, again->port, again->user, again->database),
                  std::tie(connection->host, connection->port, connection->user, connection->database))
            << ServerUrl(*connection);
    }
    std::string error;
    // A plain relative path without a scheme selects the SQLite driver.
    EXPECT_EQ(StoreLocation("booth/sessions.sqlite", &error)->driver, "QSQLITE");
}

TEST(StoreLocation, AFaultyUrlIsRefusedAndAPasswordNeverRepeated) {
    // Pairs a URL with a fragment its error must contain. An empty password, a colon with nothing
    // after it, is refused like a filled one. Port 99999 is a number but above 65535, the highest
    // TCP port.
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://ann:pw-secret@h/d", "holds a password"},
        {"postgresql://h/d?password=pw-secret", "holds a password"},
        {"postgresql://ann:@h/d", "holds a password"},
        {"postgresql://h", "names no database"},
        {"postgresql://h:99999/d", "port 99999"},
        {"postgresql://h/d?port=x", "port x"},
        {"postgresql://h1,h2/d", "several hosts"},
        {"postgresql://[::1/d", "closing ]"},
        {"postgresql://h/d?application_name=x", "parameter application_name is not one this program takes"},
    };
    for (const auto& [url, why] : cases) {
        std::string error;
        EXPECT_FALSE(ServerConnection(url, &error)) << url;
        EXPECT_NE(error.find(why), std::string::npos) << url << ": " << error;
        EXPECT_EQ(error.find("pw-secret"), std::string::npos) << error;
    }
}

// Whitespace ends a value in libpq's connection options: a tab or a line break in any part of the
// URL would pass options of its own (a password, another host or database). Every part is checked.
TEST(StoreLocation, OptionsSmuggledIntoAUrlAreRefusedWithoutRepeatingThem) {
    // The escapes decode to a tab, line feed, carriage return, vertical tab, DEL and the two-byte
    // U+0085, so a check on the undecoded URL or for ASCII whitespace alone would miss some. An
    // sslmode must match a mode as a whole: "disable" followed by a tab and more text is no mode,
    // and neither are "required" and the empty value.
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://h/d?sslmode=disable%09password=pw-secret", "sslmode is not one of libpq's modes"},
        {"postgresql://h/d?sslmode=prefer%0Ahost=elsewhere", "sslmode is not one of libpq's modes"},
        {"postgresql://h/d?sslmode=require%0D%0Adbname=other", "sslmode is not one of libpq's modes"},
        {"postgresql://h/d?sslmode=require%0Bport=1", "sslmode is not one of libpq's modes"},
        {"postgresql://h/d?sslmode=required", "sslmode is not one of libpq's modes"},
        {"postgresql://h/d?sslmode=", "sslmode is not one of libpq's modes"},
        {"postgresql://h%09password=pw-secret/d", "host holds a tab, a line break"},
        {"postgresql://h/d?host=h%0Apassword=pw-secret", "host holds a tab, a line break"},
        {"postgresql://ann%0Apassword=pw-secret@h/d", "user holds a tab, a line break"},
        {"postgresql://h/d?user=ann%7F", "user holds a tab, a line break"},
        {"postgresql://h/d%0Apassword=pw-secret", "database holds a tab, a line break"},
        {"postgresql://h/d?dbname=other%C2%85password=pw-secret", "database holds a tab, a line break"},
        {"postgresql://h/d?port=1%09password=pw-secret", "port is not a number"},
    };
    for (const auto& [url, why] : cases) {
        std::string error;
        const auto connection = ServerConnection(url, &error);
        EXPECT_FALSE(connection) << url << " gave options " << (connection ? connection->options : "");
        EXPECT_NE(error.find(why), std::string::npos) << url << ": " << error;
        EXPECT_EQ(error.find("pw-secret"), std::string::npos) << error;
    }
    // The accepting half: libpq's six modes must pass unchanged into the options, so a parser that
    // refused every sslmode would fail here.
    for (const char* mode : {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"}) {
        std::string error;
        const auto connection = ServerConnection(std::string("postgresql://h/d?sslmode=") + mode, &error);
        ASSERT_TRUE(connection) << mode << ": " << error;
        EXPECT_EQ(connection->options, std::string("sslmode=") + mode);
    }
}

}  // namespace
