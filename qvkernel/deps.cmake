# ---- NLS object (nls_*.cpp): ICU ----
find_package(ICU REQUIRED COMPONENTS uc i18n data)
target_link_libraries(qvkernel PRIVATE ICU::uc ICU::i18n ICU::data)
