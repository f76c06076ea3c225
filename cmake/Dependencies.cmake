# Every third-party library comes from a Debian package (scripts/setup installs them). Imported
# targets carry their include folders as SYSTEM, so their headers never trip our warnings.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(EXPAT REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)

if(VELTRANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(VELTRANE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The public-suffix list ships as a resource of our bundle; on Debian it comes from the
# publicsuffix package.
set(VELTRANE_PUBLIC_SUFFIX_LIST "/usr/share/publicsuffix/public_suffix_list.dat"
    CACHE FILEPATH "Public-suffix list shipped as a bundle resource")
