# ---- NLS object (nls_*.cpp): ICU ----
find_package(ICU REQUIRED COMPONENTS uc i18n data)
target_link_libraries(qvkernel PRIVATE ICU::uc ICU::i18n ICU::data)

# ---- table services (ts_*.cpp): SQLite (the embedded back end) and the unixODBC driver manager ----
find_package(SQLite3 REQUIRED)
find_package(ODBC REQUIRED)
target_link_libraries(qvkernel PUBLIC SQLite::SQLite3 ODBC::ODBC)
# The handles' diagnostics areas are kept by the diagnostics-manager library
# that vexa links too (hidden in the kernel like everything else).
target_link_libraries(qvkernel PRIVATE yald_diag)

# --- decimal extension (qvdecnm): GMP integers hold the coefficients ---
find_library(YALD_GMP_LIBRARY gmp REQUIRED)
target_link_libraries(qvkernel PRIVATE ${YALD_GMP_LIBRARY})

# --- XML parser extension (qvexml): expat ---
find_package(EXPAT REQUIRED)
target_link_libraries(qvkernel PRIVATE EXPAT::EXPAT)
