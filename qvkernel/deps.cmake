# ---- NLS object (nls_*.cpp): ICU ----
find_package(ICU REQUIRED COMPONENTS uc i18n data)
target_link_libraries(qvkernel PRIVATE ICU::uc ICU::i18n ICU::data)

# ---- table services (ts_*.cpp): SQLite (the embedded back end) and the unixODBC driver manager ----
find_package(SQLite3 REQUIRED)
find_package(ODBC REQUIRED)
target_link_libraries(qvkernel PUBLIC SQLite::SQLite3 ODBC::ODBC)
# PostgreSQL connections add rows in bulk through libpq beside the driver (ts_pq.cpp).
find_package(PkgConfig REQUIRED)
pkg_check_modules(YALD_LIBPQ REQUIRED IMPORTED_TARGET libpq)
target_link_libraries(qvkernel PRIVATE PkgConfig::YALD_LIBPQ)
# The handles' diagnostics areas are kept by the diagnostics-manager library
# that vexa links too (hidden in the kernel like everything else).
target_link_libraries(qvkernel PRIVATE yald_diag)

# --- decimal extension (qvdecnm): GMP integers hold the coefficients ---
find_library(YALD_GMP_LIBRARY gmp REQUIRED)
target_link_libraries(qvkernel PRIVATE ${YALD_GMP_LIBRARY})

# --- code generator (qvcg, cg/): libtcc in process ---
# Debian ships libtcc as a static archive built for executables.  Our copy
# renames the few libc data and loader symbols it refers to (cg_tcc.cpp
# supplies them), and its symbols stay hidden inside the kernel library.
find_library(YALD_TCC_ARCHIVE NAMES libtcc.a REQUIRED)
find_path(YALD_TCC_INCLUDE libtcc.h REQUIRED)
find_file(YALD_TCC_RUNTIME libtcc1.a PATHS /usr/lib/x86_64-linux-gnu/tcc /usr/lib/tcc /usr/local/lib/tcc
          NO_DEFAULT_PATH REQUIRED)
set(QVK_TCC_LOCAL ${CMAKE_CURRENT_BINARY_DIR}/libqvk_tcc.a)
add_custom_command(OUTPUT ${QVK_TCC_LOCAL}
  COMMAND ${CMAKE_OBJCOPY} --redefine-sym stdout=qvcg_tcc_stdout --redefine-sym stderr=qvcg_tcc_stderr
          --redefine-sym environ=qvcg_tcc_environ --redefine-sym dlopen=qvcg_tcc_dlopen
          --redefine-sym dlsym=qvcg_tcc_dlsym --redefine-sym dlclose=qvcg_tcc_dlclose
          ${YALD_TCC_ARCHIVE} ${QVK_TCC_LOCAL}
  DEPENDS ${YALD_TCC_ARCHIVE}
  COMMENT "Making the kernel's copy of libtcc")
add_custom_target(qvk_tcc_local DEPENDS ${QVK_TCC_LOCAL})
add_dependencies(qvkernel qvk_tcc_local)
target_include_directories(qvkernel PRIVATE ${YALD_TCC_INCLUDE})
target_link_libraries(qvkernel PRIVATE ${QVK_TCC_LOCAL})
target_link_options(qvkernel PRIVATE -Wl,--exclude-libs,libqvk_tcc.a)
target_compile_definitions(qvkernel PRIVATE QVCG_TCC_RUNTIME="${YALD_TCC_RUNTIME}")

# --- XML parser extension (qvexml): expat ---
find_package(EXPAT REQUIRED)
target_link_libraries(qvkernel PRIVATE EXPAT::EXPAT)

# --- cipher extension (qveeam): OpenSSL's EVP interface ---
find_package(OpenSSL REQUIRED)
target_link_libraries(qvkernel PRIVATE OpenSSL::Crypto)
