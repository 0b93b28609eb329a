# Installing like any desktop program: the data files beside the programs,
# an `uninstall` target for the cmake --install route, and a Debian package
# (scripts/package) holding the window, the CLI and the simulator.
include(${CMAKE_CURRENT_LIST_DIR}/install_data.cmake)

if(NOT TARGET uninstall)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake.in ${PROJECT_BINARY_DIR}/uninstall.cmake @ONLY)
  add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${PROJECT_BINARY_DIR}/uninstall.cmake
                    COMMENT "Removing the files of the last cmake --install" VERBATIM)
endif()

# A stripped install (cmake --install --strip, the package) also drops the
# compiler's .comment and .note sections, as Debian's own packaging does.
if(CMAKE_OBJCOPY)
  string(CONFIGURE [[
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program bnthvxdl bnthvxdl-cli bx340-sim)
        set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/${program}")
        if(EXISTS "${file}")
          execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment --remove-section=.note "${file}")
        endif()
      endforeach()
    endif()
  ]] bx_strip_notes @ONLY)
  install(CODE "${bx_strip_notes}")
endif()

# lintian reads the package's overrides from here: the spellings the log
# lines and the dive files keep on purpose.
install(FILES ${PROJECT_SOURCE_DIR}/data/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME bnthvxdl)

set(BX_PACKAGE_MAINTAINER "The Bnthvxdl developers <bnthvxdl@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(BX_HOMEPAGE_URL "https://bnthvxdl.github.io/" CACHE STRING "Home page named by the package")

# The maintainer scripts: one text, told which step it is.
foreach(script postinst postrm)
  if(script STREQUAL "postinst")
    set(BX_SCRIPT_ACTION configure)
    set(BX_SCRIPT_DID installed)
  else()
    set(BX_SCRIPT_ACTION remove)
    set(BX_SCRIPT_DID removed)
  endif()
  set(BX_SCRIPT ${script})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/udev_reload.sh.in ${PROJECT_BINARY_DIR}/debian/${script}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bnthvxdl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Bnthvxdl developers")
set(CPACK_PACKAGE_CONTACT "${BX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voice clips and dive logs from a BX340 diving instrument")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BX_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (file dialog, standard buttons) in the user's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/postinst ${PROJECT_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description below the summary line; CPack indents it and turns
# the empty line into the paragraph break.
set(CPACK_PACKAGE_DESCRIPTION "Bnthvxdl is the desktop companion of the BX340 diving instrument. Plug the
instrument in over USB and Bnthvxdl finds it, shows its model, firmware
version and serial number, lists the voice clips and dives it holds, and
saves the one you pick below your Downloads folder: a clip as a WAV file,
a dive as a CSV file with its depth and temperature profile.

The package holds the window (bnthvxdl), the command-line front end for
scripts (bnthvxdl-cli), a simulated instrument on a pseudo-terminal
(bx340-sim) and the udev rule that lets the user at the seat open the
instrument's serial port.")
include(CPack)
