# Windows icon files drawn from the project's SVG pictures at build time, by
# tools/windows/make-icon.py with rsvg-convert (Debian's librsvg2-bin) on the building machine.
find_program(TAVREL_PYTHON3 NAMES python3 python)
find_program(TAVREL_RSVG_CONVERT rsvg-convert)
if(TAVREL_PYTHON3 AND TAVREL_RSVG_CONVERT)
  set(TAVREL_CAN_DRAW_ICONS TRUE)
else()
  set(TAVREL_CAN_DRAW_ICONS FALSE)
endif()

# tavrel_draw_icon(<svg> <ico> <size>...): a rule that makes <ico> from <svg> at the given sizes.
function(tavrel_draw_icon svg ico)
  if(NOT TAVREL_CAN_DRAW_ICONS)
    message(FATAL_ERROR "Drawing ${ico} needs python3 and rsvg-convert (librsvg2-bin)")
  endif()
  set(script ${PROJECT_SOURCE_DIR}/tools/windows/make-icon.py)
  add_custom_command(OUTPUT ${ico}
    COMMAND ${TAVREL_PYTHON3} ${script} ${svg} ${ico} ${ARGN}
    DEPENDS ${svg} ${script}
    COMMENT "Drawing ${ico}"
    VERBATIM)
endfunction()
