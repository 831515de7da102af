# Writes the systemd unit with the paths of the prefix it is installed to:
# run by make install (cmake --install) with that prefix, so that
# "make install PREFIX=/opt/nodewatch" gives a unit that starts
# /opt/nodewatch/bin/nodewatch.
#
#   cmake -DPREFIX=... -DBINDIR=bin -DDATADIR=share -DSOURCE=...in -DOUTPUT=... -P service_unit.cmake
foreach(name PREFIX BINDIR DATADIR SOURCE OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "service_unit.cmake needs -D${name}=")
  endif()
endforeach()
# GNUInstallDirs' directories are relative to the prefix unless given whole.
foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(full_${dir} "${${dir}}")
  else()
    set(full_${dir} "${PREFIX}/${${dir}}")
  endif()
endforeach()
set(NODEWATCH_BINDIR "${full_BINDIR}")
set(NODEWATCH_DATADIR "${full_DATADIR}/nodewatch")
configure_file("${SOURCE}" "${OUTPUT}" @ONLY)
