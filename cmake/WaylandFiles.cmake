# What quellmoor-wayland is built from: wayland-client, wayland-egl, EGL,
# GLES 2 and xkbcommon through pkg-config, wayland-scanner, and the
# protocols' XML of wayland-protocols. Sets QM_WAYLAND_MISSING to the
# Debian packages of what was not found (empty when everything was), and
# QM_WAYLAND_SCANNER and QM_WAYLAND_PROTOCOLS_DIR.
function(quellmoor_find_wayland_files)
  set(missing)
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    set(QM_WAYLAND_MISSING pkgconf libwayland-dev libwayland-bin wayland-protocols libegl-dev
        libgles-dev libxkbcommon-dev PARENT_SCOPE)
    return()
  endif()
  foreach(module_package wayland-client:libwayland-dev wayland-egl:libwayland-dev
                         egl:libegl-dev glesv2:libgles-dev xkbcommon:libxkbcommon-dev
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
  list(REMOVE_DUPLICATES missing)
  set(QM_WAYLAND_MISSING ${missing} PARENT_SCOPE)
  set(QM_WAYLAND_SCANNER ${QM_WAYLAND_SCANNER} PARENT_SCOPE)
  set(QM_WAYLAND_PROTOCOLS_DIR ${protocols} PARENT_SCOPE)
endfunction()
