# SPDX-License-Identifier: GPL-3.0-or-later
# brisolt_layer_includes(NAME): the include root of the layer target brisolt_NAME holds only a
# link NAME -> src/NAME, so "NAME/file.h" is found by the layer itself and by whoever links it,
# and by no other target: an include across a link that the CMake files do not declare fails to
# build.
function(brisolt_layer_includes name)
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT IS_SYMLINK ${root}/${name})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(brisolt_${name} PUBLIC ${root})
endfunction()
