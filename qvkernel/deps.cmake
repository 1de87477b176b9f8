# ---- NLS object (nls_*.cpp): ICU ----
find_package(ICU REQUIRED COMPONENTS uc i18n data)
target_link_libraries(qvkernel PRIVATE ICU::uc ICU::i18n ICU::data)

# ---- table services (ts_*.cpp): SQLite (the embedded back end) and the unixODBC driver manager ----
find_package(SQLite3 REQUIRED)
find_package(ODBC REQUIRED)
target_link_libraries(qvkernel PUBLIC SQLite::SQLite3 ODBC::ODBC)
