# Warnings, hardening and sanitizers shared by every target of the project.
add_library(brisolt_common INTERFACE)
target_compile_options(brisolt_common INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor)
target_compile_definitions(brisolt_common INTERFACE
  QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(BRISOLT_WERROR)
  target_compile_options(brisolt_common INTERFACE -Werror)
endif()
if(BRISOLT_SANITIZE)
  target_compile_options(brisolt_common INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(brisolt_common INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(brisolt_common INTERFACE _GLIBCXX_ASSERTIONS)
endif()
