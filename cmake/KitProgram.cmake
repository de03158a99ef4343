# SPDX-License-Identifier: GPL-3.0-or-later
# kit_program(NAME APP_ID ID UNIT SOURCE...)
#
# One of the kit's programs, from the folder it is called in, installed with what a
# desktop knows it by:
# - the library FOLDER_unit of the UNIT sources, the program's logic, which its tests and
#   benchmarks link too;
# - the program NAME, main.cpp and Command.cpp over that library; it sees ID, its
#   reverse-DNS id and Wayland app id, as the macro NAME_APP_ID (NAME in capitals), and
#   the target property KIT_APP_ID holds it for the tests;
# - named by ID: its menu entry and AppStream metainfo (desktop/NAME.desktop.in and
#   desktop/NAME.metainfo.xml.in) and the kit's icon (KIT_ICONS, from desktop/); its
#   manual page (man/NAME.1.in). The templates are configured with @APP_ID@,
#   @PROJECT_VERSION@ and @KIT_RELEASE_DATE@;
# - named NAME: its bash completion (completions/NAME).

# Where bash-completion looks for a command's completion, by the command's name: the
# completionsdir its pkg-config file names, taken below the install's own prefix as it
# stands below bash-completion's, else where Debian's bash-completion looks.
set(KIT_BASH_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(bash_completion_prefix bash-completion prefix)
  pkg_get_variable(bash_completion_dir bash-completion completionsdir)
  if(bash_completion_dir)
    cmake_path(IS_PREFIX bash_completion_prefix ${bash_completion_dir} NORMALIZE below_prefix)
    if(bash_completion_prefix AND below_prefix)
      cmake_path(RELATIVE_PATH bash_completion_dir BASE_DIRECTORY ${bash_completion_prefix})
    endif()
    set(KIT_BASH_COMPLETIONS_DIR ${bash_completion_dir})
  endif()
endif()

function(kit_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "APP_ID" "UNIT")
  if(NOT arg_APP_ID OR NOT arg_UNIT OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "usage: kit_program(NAME APP_ID ID UNIT SOURCE...)")
  endif()
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  string(TOUPPER ${name} upper)

  add_library(${folder}_unit STATIC ${arg_UNIT})
  target_link_libraries(${folder}_unit PUBLIC platform)

  add_executable(${name} main.cpp Command.cpp Command.h)
  target_link_libraries(${name} PRIVATE ${folder}_unit)
  target_compile_definitions(${name} PRIVATE ${upper}_APP_ID="${arg_APP_ID}")
  set_target_properties(${name} PROPERTIES KIT_APP_ID ${arg_APP_ID})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(APP_ID ${arg_APP_ID})
  set(entry ${PROJECT_BINARY_DIR}/desktop/${APP_ID}.desktop)
  set(metainfo ${PROJECT_BINARY_DIR}/desktop/${APP_ID}.metainfo.xml)
  set(page ${PROJECT_BINARY_DIR}/desktop/man/${name}.1)
  configure_file(${PROJECT_SOURCE_DIR}/desktop/${name}.desktop.in ${entry} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/desktop/${name}.metainfo.xml.in ${metainfo} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/man/${name}.1.in ${page} @ONLY)
  # -n keeps no name or time in the archive.
  add_custom_command(OUTPUT ${page}.gz COMMAND gzip -9nkf ${page} DEPENDS ${page} VERBATIM)
  add_custom_target(${name}_manual ALL DEPENDS ${page}.gz)

  install(FILES ${entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/${name} DESTINATION ${KIT_BASH_COMPLETIONS_DIR})
  foreach(icon IN LISTS KIT_ICONS)
    cmake_path(GET icon STEM size)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
            RENAME ${APP_ID}.png)
  endforeach()
endfunction()
