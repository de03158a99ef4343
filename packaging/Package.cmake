# SPDX-License-Identifier: GPL-3.0-or-later
# The kit's Debian package, made by CPack (./kit package): what the install rules put
# in place, the changelog and copyright file that Debian asks of every package, and
# dependencies that dpkg-shlibdeps computes from the programs' links.

set(CPACK_PACKAGE_NAME talveron-kit)
# The address the repository's commits carry.
set(CPACK_PACKAGE_CONTACT
    "Talveron Kit maintainers <maintainers@users.noreply.c-seed-a13c1e3f.example>")

# The release is told once, in the changelog: its first entry must be this version, and
# its date is the release date that the manual pages and metainfo files give.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog heading LIMIT_COUNT 1)
if(NOT heading MATCHES "^${CPACK_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the first entry is not version ${PROJECT_VERSION}")
endif()
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: the first entry's trailer line has no date")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" month ${month})
string(REGEX REPLACE "^([0-9])$" "0\\1" day ${day})
set(KIT_RELEASE_DATE ${year}-${month}-${day})

# Debian wants the changelog gzipped, and the README, to which the manual pages point for
# the messages in English; -n keeps no name or time in them.
set(documents)
foreach(source IN ITEMS ${CMAKE_CURRENT_LIST_DIR}/changelog ${PROJECT_SOURCE_DIR}/README.md)
  cmake_path(GET source FILENAME name)
  set(copy ${PROJECT_BINARY_DIR}/packaging/${name})
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                     COMMAND gzip -9nf ${copy}
                     DEPENDS ${source} VERBATIM)
  list(APPEND documents ${copy}.gz)
endforeach()
add_custom_target(package_documents ALL DEPENDS ${documents})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${documents}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripNotes.cmake)
set(CPACK_KIT_STRIP ${CMAKE_STRIP})
set(CPACK_KIT_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file joiner, cheat-code converter and code-list indexer")
set(CPACK_PACKAGE_DESCRIPTION
    "Three small desktop programs for people who keep cheat-code lists and split
files:
  - PLAVE joins files byte for byte, in the order of a list;
  - RUXMOD rewrites Super Famicom work-RAM codes as PS-PAR lines;
  - BRASKEL writes TALVERON.TXT, the index of a code list.
Each is a window of its own and works on the command line too.")

# The libraries the programs link: computed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no link reveals. The captions are Japanese: without a font that has them they
# are empty boxes; any one of these does (formFont names them in this order). Qt loads
# its platform plugin at run time: the X11 one comes with its GUI library, which the
# programs link; the Wayland one, without which a Wayland session runs them through
# XWayland or not at all, is a package of its own. So are Qt's translations, which give
# its own buttons the user's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")

include(CPack)
