-- The benches' role in the history database: a bench may read the history and the ledger
-- and add entries and records, and the server refuses it any change or removal.
-- Run after `zr58ctl history init-db URL`, in the history's database, as its owner
-- (a role that may also create roles), for example: psql -d zr58 -f bench-role.sql
-- Then give each bench a login of its own in the role:
--   CREATE ROLE bench1 LOGIN IN ROLE zr58_bench;
--   \password bench1
-- Roles belong to the whole server: a second history database there finds this one made.
DO $$ BEGIN CREATE ROLE zr58_bench NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
REVOKE ALL ON SCHEMA zr58 FROM PUBLIC;
REVOKE ALL ON ALL TABLES IN SCHEMA zr58 FROM PUBLIC;
GRANT USAGE ON SCHEMA zr58 TO zr58_bench;
GRANT SELECT ON ALL TABLES IN SCHEMA zr58 TO zr58_bench;
GRANT INSERT ON zr58.history_entries, zr58.ledger_records TO zr58_bench;
