# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the AppStream metainfo from its template. The web address is optional: without one the
# metainfo names no homepage and no screenshot, since a screenshot must be a web address.
#   include() it and call brisolt_metainfo(IN OUT ID VERSION DATE HOMEPAGE), or run it as
#   cmake -DIN=... -DOUT=... -DID=... -DVERSION=... -DDATE=... -DHOMEPAGE=... -P metainfo.cmake
function(brisolt_metainfo in out id version date homepage)
  set(ID ${id})
  set(VERSION ${version})
  set(DATE ${date})
  set(WEB "")
  if(homepage)
    string(REGEX REPLACE "/+$" "" homepage "${homepage}")
    set(WEB "  <url type=\"homepage\">${homepage}/</url>
  <screenshots>
    <screenshot type=\"default\">
      <caption>The main window: countries, localities and the forecast commands</caption>
      <caption xml:lang=\"ru\">Главное окно: страны, населённые пункты и команды прогноза</caption>
      <image>${homepage}/screenshots/main-window.png</image>
    </screenshot>
  </screenshots>
")
  endif()
  configure_file(${in} ${out} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  brisolt_metainfo("${IN}" "${OUT}" "${ID}" "${VERSION}" "${DATE}" "${HOMEPAGE}")
endif()
