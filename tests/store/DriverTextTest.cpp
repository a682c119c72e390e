// The driver's words as the store passes them on: on one line, a password taken out only where a
// message quotes it, so that a short one does not show itself by what was masked around it.
#include "store/StoreSql.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::string Said(const char* text) { return TextOf(QSqlError(QString(), QString::fromUtf8(text))); }

TEST(DriverText, APasswordIsTakenOutWhereQuotedAndNowhereElse) {
    ASSERT_EQ(setenv("PGPASSWORD", "o", 1), 0);
    EXPECT_EQ(Said("connection to server on socket \"/tmp/s/.s.PGSQL.5432\" failed: No such file or directory\n"
                   "\tIs the server running locally and accepting connections on that socket?\n"),
              "connection to server on socket \"/tmp/s/.s.PGSQL.5432\" failed: No such file or directory; Is the "
              "server running locally and accepting connections on that socket?");
    EXPECT_EQ(Said("bad option: password=o host=h"), "bad option: password=***** host=h");
    EXPECT_EQ(Said("quoted \"o\" and 'o' in words of two"), "quoted \"*****\" and '*****' in words of two");

    ASSERT_EQ(setenv("PGPASSWORD", "pw 2 'x", 1), 0);
    EXPECT_EQ(Said("invalid connection option: password='pw 2 \\'x' sslmode=require"),
              "invalid connection option: password=***** sslmode=require");
    unsetenv("PGPASSWORD");
}

}  // namespace
