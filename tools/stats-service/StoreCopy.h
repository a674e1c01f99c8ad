// Copies an SQLite store's reports and users into another store (a
// PostgreSQL database a maker moves to). The reports keep their arrival
// times and go through the same batched path as new ones, so the target's
// dashboard totals include them. The last copied id is remembered in the
// target, so a second run copies only what arrived since.
#pragma once

#include <string>

bool CopyStore(const std::string& sqlitePath, const std::string& target);
