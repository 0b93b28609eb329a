# Installs the udev component into a scratch DESTDIR and checks that the rule
# is there and names the configured IDs on both its lines.
set(stage "${BUILD_DIR}/udev-rule-stage")
file(REMOVE_RECURSE "${stage}")
set(ENV{DESTDIR} "${stage}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --component udev
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install --component udev failed: ${result}")
endif()
file(GLOB_RECURSE rules "${stage}/70-bnthvxdl.rules")
list(LENGTH rules count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one installed 70-bnthvxdl.rules below ${stage}, found: ${rules}")
endif()
file(READ "${rules}" text)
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
file(REMOVE_RECURSE "${stage}")
