# What a desktop install needs beside the programs: the icon in the usual
# PNG sizes, the AppStream metainfo, the manual pages, the shell completion
# and the copyright. Every folder is relative to the install prefix.
set(BX_APP_ID "io.github.bnthvxdl.Bnthvxdl")
set(bx_data "${PROJECT_SOURCE_DIR}/data")
set(bx_out "${PROJECT_BINARY_DIR}/install-data")

# One compressed copy per file, made at build time: the manual pages and the
# changelog are installed gzipped, as man and the Debian tools expect.
function(bx_gzipped out source name)
  set(target "${bx_out}/${name}.gz")
  add_custom_command(OUTPUT "${target}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${target} -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
    DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake"
    COMMENT "Compressing ${name}" VERBATIM)
  set(${out} "${target}" PARENT_SCOPE)
endfunction()

set(bx_data_outputs "")
set(bx_man_pages bnthvxdl-cli.1 bx340-sim.1)
if(TARGET bnthvxdl)
  list(APPEND bx_man_pages bnthvxdl.1)
endif()
foreach(page IN LISTS bx_man_pages)
  bx_gzipped(compressed "${PROJECT_SOURCE_DIR}/docs/man/${page}" "man/${page}")
  list(APPEND bx_data_outputs "${compressed}")
  install(FILES "${compressed}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

bx_gzipped(bx_changelog "${bx_data}/changelog" "doc/changelog")
list(APPEND bx_data_outputs "${bx_changelog}")
install(FILES "${bx_changelog}" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bnthvxdl)
install(FILES "${bx_data}/copyright" "${bx_data}/README.Debian" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bnthvxdl)

# One completion per program; the window's only where it is built.
set(bx_completions bnthvxdl-cli bx340-sim)
if(TARGET bnthvxdl)
  list(APPEND bx_completions bnthvxdl)
endif()
foreach(program IN LISTS bx_completions)
  install(FILES "${bx_data}/bash-completion/${program}" DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

if(TARGET bnthvxdl)
  install(FILES "${bx_data}/${BX_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The PNG icons are drawn from the SVG at build time.
  find_program(BX_RSVG_CONVERT rsvg-convert)
  if(BX_RSVG_CONVERT)
    foreach(size 16 32 48 64 128 256)
      set(png "${bx_out}/icons/${size}x${size}/bnthvxdl.png")
      add_custom_command(OUTPUT "${png}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${bx_out}/icons/${size}x${size}"
        COMMAND ${BX_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} "${bx_data}/bnthvxdl.svg"
        DEPENDS "${bx_data}/bnthvxdl.svg"
        COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
      list(APPEND bx_data_outputs "${png}")
      install(FILES "${png}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  else()
    message(WARNING "rsvg-convert not found (Debian: librsvg2-bin): only the scalable icon is installed")
  endif()
endif()

add_custom_target(bnthvxdl_install_data ALL DEPENDS ${bx_data_outputs})
