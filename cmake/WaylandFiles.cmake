# What quellmoor-wayland is built from: wayland-client, wayland-egl, EGL,
# GLES 2, xkbcommon and libsystemd (sd-bus) through pkg-config,
# wayland-scanner, the protocols' XML of wayland-protocols, and KDE's idle
# protocol's of plasma-wayland-protocols. Sets QM_WAYLAND_MISSING to the
# Debian packages of what was not found (empty when everything was), and
# QM_WAYLAND_SCANNER, QM_WAYLAND_PROTOCOLS_DIR and QM_PLASMA_PROTOCOLS_DIR.
function(quellmoor_find_wayland_files)
  set(missing)
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    set(QM_WAYLAND_MISSING pkgconf libwayland-dev libwayland-bin wayland-protocols libegl-dev
        libgles-dev libxkbcommon-dev libsystemd-dev plasma-wayland-protocols PARENT_SCOPE)
    return()
  endif()
  foreach(module_package wayland-client:libwayland-dev wayland-egl:libwayland-dev
                         egl:libegl-dev glesv2:libgles-dev xkbcommon:libxkbcommon-dev
                         libsystemd:libsystemd-dev
                         wayland-protocols:wayland-protocols)
    string(REPLACE ":" ";" pair ${module_package})
    list(GET pair 0 module)
    list(GET pair 1 package)
    string(MAKE_C_IDENTIFIER "QM_PC_${module}" prefix)
    pkg_check_modules(${prefix} QUIET ${module})
    if(NOT ${prefix}_FOUND)
      list(APPEND missing ${package})
    endif()
  endforeach()
  find_program(QM_WAYLAND_SCANNER wayland-scanner)
  if(NOT QM_WAYLAND_SCANNER)
    list(APPEND missing libwayland-bin)
  endif()
  set(protocols)
  if(QM_PC_wayland_protocols_FOUND)
    pkg_get_variable(protocols wayland-protocols pkgdatadir)
    foreach(xml stable/xdg-shell/xdg-shell.xml staging/ext-idle-notify/ext-idle-notify-v1.xml
                stable/viewporter/viewporter.xml
                staging/fractional-scale/fractional-scale-v1.xml)
      if(NOT EXISTS ${protocols}/${xml})
        list(APPEND missing wayland-protocols)
      endif()
    endforeach()
  endif()
  # plasma-wayland-protocols has no pkg-config file, only CMake's.
  find_package(PlasmaWaylandProtocols QUIET)
  if(NOT PlasmaWaylandProtocols_FOUND OR NOT EXISTS ${PLASMA_WAYLAND_PROTOCOLS_DIR}/idle.xml)
    list(APPEND missing plasma-wayland-protocols)
  endif()
  list(REMOVE_DUPLICATES missing)
  set(QM_WAYLAND_MISSING ${missing} PARENT_SCOPE)
  set(QM_WAYLAND_SCANNER ${QM_WAYLAND_SCANNER} PARENT_SCOPE)
  set(QM_WAYLAND_PROTOCOLS_DIR ${protocols} PARENT_SCOPE)
  set(QM_PLASMA_PROTOCOLS_DIR ${PLASMA_WAYLAND_PROTOCOLS_DIR} PARENT_SCOPE)
endfunction()

# Has wayland-scanner make the code of each protocol in `ARGN` (its XML
# files) into `dir`: `side` is client or server, the header made for that
# side, and the private code for both. The files made are appended to the
# list named `out`.
function(quellmoor_wayland_protocol_code out dir side)
  file(MAKE_DIRECTORY ${dir})
  set(made ${${out}})
  foreach(xml ${ARGN})
    get_filename_component(name ${xml} NAME_WE)
    set(header ${dir}/${name}-${side}-protocol.h)
    set(code ${dir}/${name}-protocol.c)
    add_custom_command(OUTPUT ${header} ${code}
      COMMAND ${QM_WAYLAND_SCANNER} ${side}-header ${xml} ${header}
      COMMAND ${QM_WAYLAND_SCANNER} private-code ${xml} ${code}
      DEPENDS ${xml}
      COMMENT "Generating the ${side} code of ${name}")
    list(APPEND made ${header} ${code})
  endforeach()
  set(${out} ${made} PARENT_SCOPE)
endfunction()
