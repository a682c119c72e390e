#pragma once
// Where a store is: a file, or a lab's PostgreSQL server named by a URL
//   postgresql://[USER@]HOST[:PORT]/DATABASE[?host=...&port=...&user=...&sslmode=...]
// (postgres:// as well), where HOST may be a socket folder, percent-encoded as libpq takes it
// (postgresql://%2Fvar%2Frun%2Fpostgresql/lab), or given as ?host=/var/run/postgresql.
// A password is never taken from a URL, which a command line shows to every user of the machine
// and keeps in the shell's history: libpq reads it from PGPASSWORD or a pgpass file itself.

#include "store/SessionStore.h"

#include <optional>
#include <string>

bool IsServerUrl(const std::string& text);

// The connection a server URL names. On a fault *error says what is wrong; a URL that holds a
// password is refused with a message that does not repeat it.
std::optional<StoreConnection> ServerConnection(const std::string& url, std::string* error);

// A server URL's connection, or else the file of that name.
std::optional<StoreConnection> StoreLocation(const std::string& text, std::string* error);

// The URL of a server connection, with nothing secret in it: for messages and push records.
std::string ServerUrl(const StoreConnection& connection);

// The store's name for messages: its file, or its server's URL.
std::string StoreName(const StoreConnection& connection);

// The connection with libpq's limits, so that a server that is down, silent or slow gives up
// after about `ms`: connecting, each statement, and a peer that stops answering mid-way.
StoreConnection WithTimeLimit(StoreConnection connection, int ms);
