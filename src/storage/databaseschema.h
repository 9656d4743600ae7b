#pragma once
// The history database's schema, in versions. Each migration takes the schema from the
// version before it to its own, in one transaction with the version it leaves in
// zr58.schema_version; initDatabase applies those the database lacks, so running it
// again changes nothing. A program works only with the version it knows: a newer schema
// may hold what it would misread, an older one lacks what it writes.
//
//   zr58.schema_version   one row per migration applied
//   zr58.history_entries  an entry per row, by its id (SettingsHistory::entryId)
//   zr58.history_newest   each serial's newest entry, kept by a trigger on every insert
//   zr58.ledger_records   a record per row, its canonical text as it was hashed
// The record tables refuse UPDATE, DELETE and TRUNCATE to everyone by triggers; a bench's
// role (docs/bench-role.sql) may only SELECT and INSERT besides.

#include <QString>
#include <QStringList>

namespace zr58 {

// The newest version this program knows and works with.
int knownSchemaVersion();
// The statements that take the schema from version - 1 to version (1 to the newest).
QStringList schemaMigration(int version);

// Why a database of this schema version cannot be used; empty when it can. location
// names the database in the words that tell how to make its schema.
QString schemaVersionProblem(int version, const QString& location);

}  // namespace zr58
