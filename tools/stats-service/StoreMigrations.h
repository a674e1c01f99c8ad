// Brings a store's schema to the current version at start-up, the same way
// for SQLite and PostgreSQL. The steps run in one transaction under a lock,
// so several services starting against one database at once migrate it
// exactly once, and an older database (from before the listed columns or the
// rollups) is filled from the reports it already holds.
#pragma once

#include <string>

#include "SqlConnection.h"

inline constexpr int kStoreSchemaVersion = 2;

bool MigrateStore(SqlConnection& db, std::string& error);
