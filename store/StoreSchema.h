#pragma once
// The store's tables as an ordered list of forward steps. Step n brings a store of version n - 1
// to version n; a later program appends steps and never changes one already released.
// Every statement is accepted by SQLite and PostgreSQL 15 alike.

#include <vector>

struct SchemaStep {
    int version;                          // the version this step brings the store to
    std::vector<const char*> statements;  // fixed text, no values spliced in
};

const std::vector<SchemaStep>& SchemaSteps();

// The version this program writes: that of the last step.
int CurrentSchemaVersion();

// SQLite's header field that marks a file as ours ("Sonv").
constexpr int kStoreApplicationId = 0x536F6E76;
