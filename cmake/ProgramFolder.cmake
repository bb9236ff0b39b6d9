# The program folder: every file the program opens beside itself, in the
# order setup installs them, each as its name in the folder and its source.
# This one list drives the build (the files are copied beside the program),
# the payload (scripts/make-payload.sh reads programfolder.txt in the build
# tree), setup's copy steps, the restore set and the repair (compiled in
# through programfolder.inc), and the tests. The program itself is not
# listed: it is the executable the build makes.
include_guard(GLOBAL)

set(VDX_PROGRAM_FOLDER
  graph07.ico         app/shell/resources/graph07.ico
  errimage.jpg        app/shell/resources/errimage.jpg
  noimage.jpg         app/shell/resources/noimage.jpg
  filemove.avi        app/shell/programfiles/filemove.avi
  valdrix.ico         app/shell/resources/valdrix.ico
  guide/1.gif         app/shell/programfiles/guide/1.gif
  guide/10.jpg        app/shell/programfiles/guide/10.jpg
  guide/2.jpg         app/shell/programfiles/guide/2.jpg
  guide/3.jpg         app/shell/programfiles/guide/3.jpg
  guide/4.jpg         app/shell/programfiles/guide/4.jpg
  guide/5.jpg         app/shell/programfiles/guide/5.jpg
  guide/6.jpg         app/shell/programfiles/guide/6.jpg
  guide/7.jpg         app/shell/programfiles/guide/7.jpg
  guide/8.jpg         app/shell/programfiles/guide/8.jpg
  guide/9.jpg         app/shell/programfiles/guide/9.jpg
  guide/guide.htm     app/shell/programfiles/guide/guide.htm
  guide/Corvanti.gif  app/shell/programfiles/guide/Corvanti.gif
)

# The names alone; the restore cabinet holds every file under its bare name,
# so no two may share one.
set(VDX_PROGRAM_FOLDER_NAMES)
set(_bare)
set(_pairs ${VDX_PROGRAM_FOLDER})
while(_pairs)
  list(POP_FRONT _pairs _name _source)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${_source})
    message(FATAL_ERROR "The program folder's ${_name} has no source ${_source}")
  endif()
  get_filename_component(_b ${_name} NAME)
  if(_b IN_LIST _bare)
    message(FATAL_ERROR "Two files of the program folder are named ${_b}")
  endif()
  list(APPEND _bare ${_b})
  list(APPEND VDX_PROGRAM_FOLDER_NAMES ${_name})
endwhile()

list(JOIN VDX_PROGRAM_FOLDER_NAMES "\n" _lines)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/programfolder.txt CONTENT "${_lines}\n" @ONLY)
list(JOIN VDX_PROGRAM_FOLDER_NAMES "\",\n\"" _items)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/programfolder.inc
  CONTENT "// Made by cmake/ProgramFolder.cmake.\n\"${_items}\",\n" @ONLY)

# vdx_copy_program_folder(TARGET): the listed files beside TARGET.
function(vdx_copy_program_folder target)
  set(outs)
  set(pairs ${VDX_PROGRAM_FOLDER})
  while(pairs)
    list(POP_FRONT pairs name source)
    set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/${source} ${out}
      DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
    list(APPEND outs ${out})
  endwhile()
  add_custom_target(${target}_programfolder ALL DEPENDS ${outs})
  add_dependencies(${target} ${target}_programfolder)
endfunction()
