DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET timezone = %L', current_database(), 'America/New_York'); END $$;
create table visits(id integer, ts timestamptz);
insert into visits values (1, '2024-11-03 05:30:00+00');
insert into visits values (2, '2024-11-03 06:10:00+00');
insert into visits values (3, '2024-11-03 06:40:00+00');
insert into visits values (4, '2024-11-03 06:30:00+00');
