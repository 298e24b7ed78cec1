-- The demo's customer table (file 1 of DEDICC.DAT), created and filled by
-- scripts/demo in its private PostgreSQL.
DROP TABLE IF EXISTS "CUSTOMERS";
CREATE TABLE "CUSTOMERS" ("CODE" varchar(6) PRIMARY KEY, "NAME" varchar(30), "CITY" varchar(20),
                          "CREDIT" numeric(10,2), "SINCE" date);
INSERT INTO "CUSTOMERS" VALUES
  ('ACME', 'Acme Tools Ltd', 'Springfield', 15000, '2019-04-01'),
  ('BOLT', 'Bolt & Nut Supplies', 'Riverton', 2500.5, '2021-11-15'),
  ('CORA', 'Cora Office Furniture', 'Lakeside', 0, '2024-02-29'),
  ('DUNE', 'Dune Garden Centre', 'Springfield', 820.75, '2020-07-04');
