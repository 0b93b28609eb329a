# bx_add_layer(<name> FOLDERS <folder>... SOURCES <glob>... [EXCLUDE <regex>]
#              [DEPENDS <target>...] [MODULE])
#
# Makes the static library bx_<name> (alias bx::<name>) from the globbed
# sources; with MODULE, the loadable module libbnthvxdl-<name>.so in
# BX_MODULE_DIR instead, which the program loads when it first needs it
# (platform/loadable_module.h) and which exports only what is marked so.
# Its include root is a folder of the build tree that holds links to the
# given source folders only, so "#include \"app/view_controller.h\"" from a
# layer that does not list app fails to compile. Consumers inherit the root
# (PUBLIC): a higher layer sees the lower ones, never the other way round.
function(bx_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "MODULE" "EXCLUDE" "FOLDERS;SOURCES;DEPENDS")
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS arg_FOLDERS)
    if(NOT EXISTS ${root}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  set(patterns "")
  foreach(glob IN LISTS arg_SOURCES)
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${glob})
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX ".*_main\\.cpp$")
  if(arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  if(arg_MODULE)
    add_library(bx_${name} MODULE ${sources})
    set_target_properties(bx_${name} PROPERTIES OUTPUT_NAME bnthvxdl-${name}
      LIBRARY_OUTPUT_DIRECTORY ${BX_MODULE_DIR} CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    set(scope PRIVATE)
  elseif(sources)
    add_library(bx_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # A layer whose folder has no source files yet (headers only).
    add_library(bx_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  if(NOT arg_MODULE)
    add_library(bx::${name} ALIAS bx_${name})
  endif()
  target_include_directories(bx_${name} ${scope} ${root})
  if(arg_DEPENDS)
    target_link_libraries(bx_${name} ${scope} ${arg_DEPENDS})
  endif()
endfunction()
