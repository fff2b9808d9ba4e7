# What an installation holds: the program (soramiru.exe), the console program
# for the administrator's steps (soramiru.com), the project's fonts, and on
# Windows every DLL they load, with the Qt plugins gathered by windeployqt.
#   cmake --install build --prefix stage     then pack stage/ with soramiru.iss
include(GNUInstallDirs)

if(WIN32)
  set(SORAMIRU_INSTALL_BIN .)
else()
  set(SORAMIRU_INSTALL_BIN ${CMAKE_INSTALL_BINDIR})
endif()

if(NOT WIN32 OR CMAKE_CROSSCOMPILING)
  # A cross build for Windows is staged by scripts/windows/stage.sh, which
  # gathers the DLLs and plugins from the dependency prefix itself.
  install(TARGETS soramiru soramiru_cmd RUNTIME DESTINATION ${SORAMIRU_INSTALL_BIN})
else()
  install(TARGETS soramiru soramiru_cmd RUNTIME_DEPENDENCY_SET soramiru_runtime
    RUNTIME DESTINATION ${SORAMIRU_INSTALL_BIN})
  # The DLLs of SQLite, libxlsxwriter, libzint and what they need, found in
  # the bin folders of the prefixes the build was configured with (Qt's, vcpkg's).
  set(_soramiru_dll_dirs "$<TARGET_FILE_DIR:Qt6::Core>")
  foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND _soramiru_dll_dirs "${prefix}/bin")
  endforeach()
  install(RUNTIME_DEPENDENCY_SET soramiru_runtime
    DESTINATION ${SORAMIRU_INSTALL_BIN}
    DIRECTORIES ${_soramiru_dll_dirs}
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
    POST_EXCLUDE_REGEXES "[Ss]ystem32/" "[Ss]ys[Ww][Oo][Ww]64/")

  # Qt's plugins (platform, styles, SQL drivers, print support) beside the
  # program, gathered by windeployqt where Qt has one (a native Windows Qt).
  get_target_property(_qmake Qt6::qmake IMPORTED_LOCATION)
  get_filename_component(_qt_bin "${_qmake}" DIRECTORY)
  find_program(SORAMIRU_WINDEPLOYQT windeployqt HINTS "${_qt_bin}")
  if(SORAMIRU_WINDEPLOYQT)
    install(CODE "
      execute_process(
        COMMAND \"${SORAMIRU_WINDEPLOYQT}\" --release --no-translations --no-opengl-sw
                \"\${CMAKE_INSTALL_PREFIX}/soramiru.exe\"
        COMMAND_ERROR_IS_FATAL ANY)
    ")
  endif()

  # pg_dump and pg_restore for the server backup, from a PostgreSQL
  # installation on the build machine, when one is named.
  set(SORAMIRU_PG_BIN "" CACHE PATH "bin folder of a PostgreSQL installation whose pg_dump and pg_restore are shipped")
  if(SORAMIRU_PG_BIN)
    install(FILES "${SORAMIRU_PG_BIN}/pg_dump.exe" "${SORAMIRU_PG_BIN}/pg_restore.exe" "${SORAMIRU_PG_BIN}/libpq.dll"
      DESTINATION ${SORAMIRU_INSTALL_BIN})
    install(DIRECTORY "${SORAMIRU_PG_BIN}/" DESTINATION ${SORAMIRU_INSTALL_BIN}
      FILES_MATCHING PATTERN "libssl*.dll" PATTERN "libcrypto*.dll" PATTERN "libintl*.dll" PATTERN "libiconv*.dll"
                     PATTERN "zlib*.dll" PATTERN "liblz4*.dll" PATTERN "libzstd*.dll" PATTERN "libwinpthread*.dll")
  endif()
endif()
