# The udev rule for the configured IDs: the logged-in user may open the
# instrument's port, and ModemManager leaves it alone.
#
# The folder is relative to the prefix given at install time (cmake --install
# --prefix, CPack, DESTDIR), as packaging tools expect: with the prefix /usr
# that is /usr/lib/udev/rules.d. udev reads no other prefix's folder, but an
# install below /usr/local or a home folder must not write /etc behind the
# user's back: it says how to link the rule in instead.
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
# Build trees configured before the folder was relative cached /etc for any
# prefix but /usr: that value goes once, so such a tree installs as a new one.
if(BX_UDEV_RULES_DIR STREQUAL "/etc/udev/rules.d" AND DEFINED CACHE{CMAKE_CACHE_MAJOR_VERSION}
   AND NOT BX_UDEV_RULES_DIR_RELATIVE)
  unset(BX_UDEV_RULES_DIR CACHE)
endif()
set(BX_UDEV_RULES_DIR_RELATIVE ON CACHE INTERNAL "")
set(BX_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rule is installed (relative: below the install prefix)")
configure_file(${CMAKE_SOURCE_DIR}/platform/linux/70-bnthvxdl.rules.in
               ${CMAKE_BINARY_DIR}/70-bnthvxdl.rules @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/70-bnthvxdl.rules DESTINATION ${BX_UDEV_RULES_DIR} COMPONENT udev)
string(CONFIGURE [[
  set(bx_rule_dir "@BX_UDEV_RULES_DIR@")
  if(NOT IS_ABSOLUTE "${bx_rule_dir}")
    set(bx_rule_dir "${CMAKE_INSTALL_PREFIX}/${bx_rule_dir}")
  endif()
  string(REGEX REPLACE "/+" "/" bx_rule_dir "${bx_rule_dir}")
  if(NOT bx_rule_dir MATCHES "^/(usr/)?lib/udev/rules\\.d/?$|^/etc/udev/rules\\.d/?$")
    message(STATUS "udev reads no rules from ${bx_rule_dir}: to let it use 70-bnthvxdl.rules, run\n"
                   "  sudo ln -s ${bx_rule_dir}/70-bnthvxdl.rules /etc/udev/rules.d/\n"
                   "  sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=tty --action=add")
  endif()
]] bx_udev_note_code @ONLY)
install(CODE "${bx_udev_note_code}" COMPONENT udev)
