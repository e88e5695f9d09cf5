# A record of what an install under a prefix put there, so that scripts/uninstall.sh can take
# exactly that away again: the files, and the folders the install had to make. It lies in the
# installed tree itself (share/mobirum/installed-files), not in the build folder, whose
# install_manifest.txt the package build overwrites with the package's own paths. A staged
# install (a package's, through DESTDIR) writes no record: dpkg owns those files.
#
# The record's lines: "file PATH" or "folder PATH", absolute paths, the folders deepest first.

set(MOBIRUM_INSTALL_RECORD ${CMAKE_INSTALL_DATADIR}/mobirum/installed-files)

# Called before the first install rule: notes which of the folders the install will fill do
# not exist yet.
function(mobirum_record_install_start)
  file(GLOB_RECURSE sample_folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/sample-base
       ${PROJECT_SOURCE_DIR}/sample-base/*)
  set(folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR}
      ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/metainfo
      ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps ${CMAKE_INSTALL_DATADIR}/mobirum/sample)
  foreach(size 16 24 32 48 64 128 256)
    list(APPEND folders ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  foreach(folder ${sample_folders})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/sample-base/${folder})
      list(APPEND folders ${CMAKE_INSTALL_DATADIR}/mobirum/sample/${folder})
    endif()
  endforeach()
  install(CODE "
    set(MOBIRUM_MADE_FOLDERS \"\")
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      foreach(folder ${folders})
        set(path \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
        while(NOT EXISTS \"\${path}\" AND NOT path STREQUAL CMAKE_INSTALL_PREFIX)
          list(APPEND MOBIRUM_MADE_FOLDERS \"\${path}\")
          get_filename_component(path \"\${path}\" DIRECTORY)
        endwhile()
      endforeach()
      list(REMOVE_DUPLICATES MOBIRUM_MADE_FOLDERS)
    endif()")
endfunction()

# Called after the last install rule: writes the record, itself listed in it.
function(mobirum_record_install_end)
  install(CODE "
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      set(record \"\${CMAKE_INSTALL_PREFIX}/${MOBIRUM_INSTALL_RECORD}\")
      set(lines \"file \${record}\\n\")
      foreach(path \${CMAKE_INSTALL_MANIFEST_FILES})
        string(APPEND lines \"file \${path}\\n\")
      endforeach()
      # Deepest first, so that each folder is empty when its turn comes.
      list(SORT MOBIRUM_MADE_FOLDERS ORDER DESCENDING)
      foreach(path \${MOBIRUM_MADE_FOLDERS})
        string(APPEND lines \"folder \${path}\\n\")
      endforeach()
      file(WRITE \"\${record}\" \"\${lines}\")
      message(STATUS \"Recorded: \${record} (scripts/uninstall.sh takes this install away)\")
    endif()")
endfunction()
