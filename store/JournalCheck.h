#pragma once
// A write-ahead journal beside a store file, read before SQLite opens the store: SQLite folds any
// well-formed journal into whatever database it lies beside, so one left by another store (a copy,
// a mix-up of files) would replace that store's pages without a word.
//
// The store keeps a random id of its own in SQLite's user_version header field, which sits in
// page 1. A journal whose last committed copy of page 1 carries another id, another
// application_id or another page size is another store's. A journal that holds no copy of page
// 1 cannot be told apart (nothing in it names its database); a write that grows the store or
// changes its schema always holds one.

#include <cstdint>
#include <optional>
#include <string>

// Why the journal beside `databasePath` does not belong to it; nullopt when there is none, it
// holds no committed frame, or it belongs.
std::optional<std::string> ForeignJournalFault(const std::string& databasePath);

// A new store's id: random, never 0 (0 is a store made before ids were kept).
int32_t NewStoreId();
