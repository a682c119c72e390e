# Writes the desktop entry at install time, when the prefix is known (cmake --install --prefix,
# or CPack's /usr), and installs it: the entry starts the program by its full path, since a
# prefix such as /opt/sonivex is on no PATH. Included from install(CODE) with TEMPLATE, WORK,
# BINDIR, DATADIR (as GNUInstallDirs gives them, relative or absolute) and SONIVEX_APP_ID set.
foreach(dir BINDIR DATADIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
# An Exec argument holding a space or a reserved character is quoted, with ", `, $ and \ escaped
# by a backslash; the desktop file's own string escape then doubles every backslash.
set(SONIVEX_EXEC "${BINDIR}/sonivex")
if(SONIVEX_EXEC MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" SONIVEX_EXEC "${SONIVEX_EXEC}")
  string(REPLACE "\\" "\\\\" SONIVEX_EXEC "${SONIVEX_EXEC}")
  set(SONIVEX_EXEC "\"${SONIVEX_EXEC}\"")
endif()
configure_file("${TEMPLATE}" "${WORK}/${SONIVEX_APP_ID}.desktop" @ONLY)
file(INSTALL "${WORK}/${SONIVEX_APP_ID}.desktop" DESTINATION "${DATADIR}/applications")
