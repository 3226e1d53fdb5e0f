# Writes the "naist-jdic" folder libkelwick_g2p opens MeCab with: our dicrc
# and links to the compiled dictionary of the Debian package
# open-jtalk-mecab-naist-jdic.
#   cmake -DDICRC=<file> -DPACKAGE=<package folder> -DOUT=<folder> -P StageNaistJdic.cmake
file(MAKE_DIRECTORY ${OUT})
file(COPY_FILE ${DICRC} ${OUT}/dicrc ONLY_IF_DIFFERENT)
foreach(name sys.dic unk.dic matrix.bin char.bin)
  if(NOT EXISTS ${PACKAGE}/${name})
    message(FATAL_ERROR "${PACKAGE}/${name} is missing: install open-jtalk-mecab-naist-jdic (scripts/setup)")
  endif()
  file(CREATE_LINK ${PACKAGE}/${name} ${OUT}/${name} SYMBOLIC)
endforeach()
