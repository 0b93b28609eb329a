# The udev rule for the configured IDs: the logged-in user may open the
# instrument's port, and ModemManager leaves it alone. udev reads rules from
# /usr/lib/udev/rules.d and /etc/udev/rules.d only, so with any prefix other
# than /usr the rule goes to /etc.
function(bx_usb_id_hex out value)
  math(EXPR number "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" digits "${number}")
  string(TOLOWER "${digits}" digits)
  string(LENGTH "${digits}" length)
  while(length LESS 4)
    string(PREPEND digits "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(${out} "${digits}" PARENT_SCOPE)
endfunction()
bx_usb_id_hex(BX_UDEV_VENDOR "${BX_USB_VENDOR_ID}")
bx_usb_id_hex(BX_UDEV_PRODUCT "${BX_USB_PRODUCT_ID}")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(bx_udev_default "lib/udev/rules.d")
else()
  set(bx_udev_default "/etc/udev/rules.d")
endif()
set(BX_UDEV_RULES_DIR "${bx_udev_default}" CACHE STRING "Where the udev rule is installed")
configure_file(${CMAKE_SOURCE_DIR}/platform/linux/70-bnthvxdl.rules.in
               ${CMAKE_BINARY_DIR}/70-bnthvxdl.rules @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/70-bnthvxdl.rules DESTINATION ${BX_UDEV_RULES_DIR} COMPONENT udev)
