#include "databaseschema.h"

namespace zr58 {

namespace {

// Version 1: entries, each serial's newest entry, ledger records; nothing recorded is
// ever changed or removed.
const QStringList kVersion1 = {
    QStringLiteral("CREATE SCHEMA IF NOT EXISTS zr58"),
    QStringLiteral("CREATE TABLE zr58.schema_version ("
                   " version integer PRIMARY KEY,"
                   " applied timestamptz NOT NULL DEFAULT now())"),
    // Times to the millisecond, UTC; the settings file as the folder keeps it; the values
    // in the window's terms [{key, label, value, unit}] where the bench gave them.
    QStringLiteral("CREATE TABLE zr58.history_entries ("
                   " entry_id text COLLATE \"C\" PRIMARY KEY,"
                   " serial text COLLATE \"C\" NOT NULL,"
                   " recorded timestamptz NOT NULL,"
                   " sequence integer NOT NULL CHECK (sequence >= 0),"
                   " bench text NOT NULL,"
                   " firmware integer NOT NULL CHECK (firmware BETWEEN 0 AND 65535),"
                   " event text NOT NULL CHECK (event IN ('read', 'written')),"
                   " settings bytea NOT NULL,"
                   " settings_values jsonb,"
                   " stored timestamptz NOT NULL DEFAULT now())"),
    QStringLiteral("CREATE INDEX history_entries_by_serial ON zr58.history_entries"
                   " (serial, recorded DESC, sequence DESC, entry_id DESC)"),
    // The fleet check asks every serial's newest entry at once: kept here as entries
    // arrive (in any order, from any bench), rather than searched among all of them.
    QStringLiteral("CREATE TABLE zr58.history_newest ("
                   " serial text COLLATE \"C\" PRIMARY KEY,"
                   " entry_id text COLLATE \"C\" NOT NULL,"
                   " recorded timestamptz NOT NULL,"
                   " sequence integer NOT NULL,"
                   " bench text NOT NULL,"
                   " firmware integer NOT NULL,"
                   " event text NOT NULL)"),
    QStringLiteral("CREATE INDEX history_newest_by_time ON zr58.history_newest (recorded)"),
    // Runs as the schema's owner: a bench inserts entries but cannot write this table.
    QStringLiteral(
        "CREATE FUNCTION zr58.keep_newest_entry() RETURNS trigger LANGUAGE plpgsql"
        " SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
        "BEGIN\n"
        "  INSERT INTO zr58.history_newest AS n"
        "   (serial, entry_id, recorded, sequence, bench, firmware, event)\n"
        "  VALUES (NEW.serial, NEW.entry_id, NEW.recorded, NEW.sequence, NEW.bench,"
        "   NEW.firmware, NEW.event)\n"
        "  ON CONFLICT (serial) DO UPDATE SET entry_id = EXCLUDED.entry_id,"
        "   recorded = EXCLUDED.recorded, sequence = EXCLUDED.sequence,"
        "   bench = EXCLUDED.bench, firmware = EXCLUDED.firmware, event = EXCLUDED.event\n"
        "  WHERE (EXCLUDED.recorded, EXCLUDED.sequence, EXCLUDED.entry_id)"
        "   > (n.recorded, n.sequence, n.entry_id);\n"
        "  RETURN NULL;\n"
        "END $$"),
    QStringLiteral("CREATE TRIGGER keep_newest AFTER INSERT ON zr58.history_entries"
                   " FOR EACH ROW EXECUTE FUNCTION zr58.keep_newest_entry()"),
    // The id is the hash of the canonical text, which the database checks itself.
    QStringLiteral("CREATE TABLE zr58.ledger_records ("
                   " id text COLLATE \"C\" PRIMARY KEY CHECK (id ~ '^[0-9a-f]{64}$'),"
                   " previous text COLLATE \"C\" NOT NULL,"
                   " serial text COLLATE \"C\" NOT NULL,"
                   " recorded timestamptz NOT NULL,"
                   " bench text NOT NULL,"
                   " operation text NOT NULL,"
                   " technician text NOT NULL,"
                   " workshop text NOT NULL,"
                   " reason text NOT NULL,"
                   " firmware integer NOT NULL,"
                   " canonical bytea NOT NULL,"
                   " stored timestamptz NOT NULL DEFAULT now(),"
                   " CONSTRAINT id_is_hash CHECK (encode(sha256(canonical), 'hex') = id))"),
    QStringLiteral("CREATE INDEX ledger_records_by_serial ON zr58.ledger_records"
                   " (serial, recorded DESC, bench DESC, id DESC)"),
    QStringLiteral("CREATE FUNCTION zr58.refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                   "BEGIN\n"
                   "  RAISE EXCEPTION 'zr58: % на %: записанное не меняется и не удаляется',"
                   "   TG_OP, TG_TABLE_NAME USING ERRCODE = 'insufficient_privilege';\n"
                   "END $$"),
    QStringLiteral("CREATE TRIGGER refuse_change BEFORE UPDATE OR DELETE ON zr58.history_entries"
                   " FOR EACH ROW EXECUTE FUNCTION zr58.refuse_change()"),
    QStringLiteral("CREATE TRIGGER refuse_truncate BEFORE TRUNCATE ON zr58.history_entries"
                   " FOR EACH STATEMENT EXECUTE FUNCTION zr58.refuse_change()"),
    QStringLiteral("CREATE TRIGGER refuse_change BEFORE UPDATE OR DELETE ON zr58.ledger_records"
                   " FOR EACH ROW EXECUTE FUNCTION zr58.refuse_change()"),
    QStringLiteral("CREATE TRIGGER refuse_truncate BEFORE TRUNCATE ON zr58.ledger_records"
                   " FOR EACH STATEMENT EXECUTE FUNCTION zr58.refuse_change()"),
};

// The n-th makes version n of version n - 1; a new version is added at the end.
const QList<QStringList> kMigrations = {kVersion1};

}  // namespace

int knownSchemaVersion() { return int(kMigrations.size()); }

QStringList schemaMigration(int version) { return kMigrations.value(version - 1); }

QString schemaVersionProblem(int version, const QString& location) {
    const int known = knownSchemaVersion();
    if (version == known) return {};
    if (version > known) {
        return QStringLiteral(
                   "Схема базы данных истории новее этой программы: версия %1, "
                   "программа знает %2")
            .arg(version)
            .arg(known);
    }
    if (version <= 0) {
        return QStringLiteral(
                   "В базе данных истории нет схемы: создайте ее командой "
                   "zr58ctl history init-db %1")
            .arg(location);
    }
    return QStringLiteral(
               "Схема базы данных истории старее этой программы: версия %1, "
               "программа знает %2; обновите ее командой "
               "zr58ctl history init-db %3")
        .arg(version)
        .arg(known)
        .arg(location);
}

}  // namespace zr58
