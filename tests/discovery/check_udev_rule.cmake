# Installs the udev component into a scratch DESTDIR with the prefix /usr and
# with a user prefix, and checks that the rule lands in the folder udev reads
# for /usr, below the prefix otherwise (never /etc), and names the configured
# IDs on both its lines.
function(install_rule prefix stage out_text)
  file(REMOVE_RECURSE "${stage}")
  set(ENV{DESTDIR} "${stage}")
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --component udev --prefix "${prefix}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install --component udev --prefix ${prefix} failed: ${result}")
  endif()
  if(IS_ABSOLUTE "${RULES_DIR}")
    set(expected "${stage}${RULES_DIR}/70-bnthvxdl.rules")
  else()
    set(expected "${stage}${prefix}/${RULES_DIR}/70-bnthvxdl.rules")
  endif()
  file(GLOB_RECURSE rules "${stage}/*70-bnthvxdl.rules")
  if(NOT rules STREQUAL expected)
    message(FATAL_ERROR "prefix ${prefix}: expected only ${expected}, found: ${rules}")
  endif()
  file(READ "${expected}" text)
  set(${out_text} "${text}" PARENT_SCOPE)
  set(install_output "${output}" PARENT_SCOPE)
endfunction()

install_rule(/usr "${BUILD_DIR}/udev-rule-stage-usr" text)
foreach(needle
    "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"${VENDOR}\", ATTR{idProduct}==\"${PRODUCT}\""
    "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"${VENDOR}\", ATTRS{idProduct}==\"${PRODUCT}\", TAG+=\"uaccess\""
    "ENV{ID_MM_DEVICE_IGNORE}=\"1\"")
  string(FIND "${text}" "${needle}" at)
  if(at LESS 0)
    message(FATAL_ERROR "installed rule lacks: ${needle}\n${text}")
  endif()
endforeach()
if(text MATCHES "@[A-Z_]+@")
  message(FATAL_ERROR "unsubstituted placeholder in the installed rule")
endif()
if(install_output MATCHES "udev reads no rules")
  message(FATAL_ERROR "the /usr install asks for a link it does not need:\n${install_output}")
endif()

# A user prefix: the rule stays below it, and the install says how to link it.
install_rule(/home/someone/.local "${BUILD_DIR}/udev-rule-stage-user" text)
if(NOT IS_ABSOLUTE "${RULES_DIR}" AND NOT install_output MATCHES "ln -s /home/someone/.local/")
  message(FATAL_ERROR "a user-prefix install does not say how to link the rule:\n${install_output}")
endif()
file(REMOVE_RECURSE "${BUILD_DIR}/udev-rule-stage-usr" "${BUILD_DIR}/udev-rule-stage-user")
