# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings, hardening, sanitizers and the version header shared by every target of the project.
add_library(brisolt_common INTERFACE)
target_compile_options(brisolt_common INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor)
target_compile_definitions(brisolt_common INTERFACE
  QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(BRISOLT_WERROR)
  target_compile_options(brisolt_common INTERFACE -Werror)
endif()
if(BRISOLT_HARDEN)
  # Checked buffer sizes in the C library and checked indices in the C++ library. Fortification
  # needs optimisation and gets in the way of the sanitizers' own checks.
  target_compile_definitions(brisolt_common INTERFACE _GLIBCXX_ASSERTIONS)
  if(NOT BRISOLT_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    # Level 3 needs __builtin_dynamic_object_size (GCC 12, Clang 9); older compilers get 2.
    set(level 2)
    if((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
       OR (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 9))
      set(level 3)
    endif()
    target_compile_options(brisolt_common INTERFACE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${level})
  endif()
endif()
if(BRISOLT_SANITIZE)
  target_compile_options(brisolt_common INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(brisolt_common INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(brisolt_common INTERFACE _GLIBCXX_ASSERTIONS)
endif()
if(BRISOLT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRISOLT_FUZZ needs clang (libFuzzer), e.g. -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  # Coverage for libFuzzer in every library; the fuzz targets link libFuzzer itself.
  target_compile_options(brisolt_common INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(brisolt_common INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(brisolt_common INTERFACE _GLIBCXX_ASSERTIONS)
endif()

# A distributor who publishes the program under its own domain sets its own reverse-DNS id.
set(BRISOLT_APP_ID io.github.brisolt.brisolt CACHE STRING
  "AppStream component id (reverse-DNS); names the desktop entry, the icon and the metainfo")
if(NOT BRISOLT_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9_-]*(\\.[A-Za-z][A-Za-z0-9_-]*)+$")
  message(FATAL_ERROR "BRISOLT_APP_ID must be a reverse-DNS name such as org.example.brisolt")
endif()
set(BRISOLT_FORECAST_PORT 47380 CACHE STRING "The forecast service's port on 127.0.0.1")
configure_file(${CMAKE_CURRENT_LIST_DIR}/brisolt_version.h.in
  ${PROJECT_BINARY_DIR}/generated/brisolt_version.h @ONLY)
target_include_directories(brisolt_common INTERFACE ${PROJECT_BINARY_DIR}/generated)
