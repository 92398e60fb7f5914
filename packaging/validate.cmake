# Runs desktop-file-validate on DESKTOP and appstreamcli validate (no network) on METAINFO;
# fails on any complaint. Both come with scripts/setup-deps (desktop-file-utils, appstream).
foreach(tool desktop-file-validate appstreamcli)
  find_program(path_${tool} ${tool})
  if(NOT path_${tool})
    message(FATAL_ERROR "${tool} is not installed: run scripts/setup-deps")
  endif()
endforeach()
execute_process(COMMAND ${path_desktop-file-validate} ${DESKTOP}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate ${DESKTOP}:\n${out}")
endif()
execute_process(COMMAND ${path_appstreamcli} validate --no-net --pedantic --explain ${METAINFO}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate ${METAINFO}:\n${out}")
endif()
message(STATUS "${out}")
