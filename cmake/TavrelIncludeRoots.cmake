# tavrel_include_root(<target> <folder>)
#
# Sources include headers by their folder ("platform/text/text.h", "tag/filemp3.h"). Instead of the
# whole source tree, a library offers an include root that holds its own folder alone (a link to
# it in the build tree), so that a target sees the headers of what it links and no others: a lower
# layer that includes an upper one by accident does not compile. A folder's root holds the folders
# inside it too (player/ holds player/dbus/), and the Qt-free layer cannot reach the Qt parts there
# only because Qt's headers are not on its path; the layer test (tests/layers) checks every
# include against the table of layers, also where these links cannot be made. Programs, tests and
# benchmarks, which nothing links, see the whole tree.
function(tavrel_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${folder})
  file(MAKE_DIRECTORY ${root})
  set(link ${root}/${folder})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} target_now)
    if(NOT target_now STREQUAL "${PROJECT_SOURCE_DIR}/${folder}")
      file(REMOVE ${link})  # a build tree reused for another checkout
    endif()
  endif()
  if(NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} RESULT failed SYMBOLIC)
    if(failed)
      # Without links (Windows without developer mode), the whole tree, as before.
      message(STATUS "No link for the include root of ${folder} (${failed}): the source tree serves")
      target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
      return()
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
