# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on the staged files, after CPACK_STRIP_FILES: takes out of the programs
# the sections that plain strip keeps and Debian does not want (the compilers' names),
# as Debian's own packaging tools do.
file(GLOB programs
     ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_KIT_BINDIR}/*)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_KIT_STRIP} --remove-section=.comment --remove-section=.note
                          ${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
