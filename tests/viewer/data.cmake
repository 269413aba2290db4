# The viewer's pictures and its library of trees.
qm_test(viewer_pictures_test
  SOURCES ../platform/gdi/qtapp.cpp pictures_test.cpp
  LIBS qmviewerres Qt6::Gui)
qm_test(viewer_librarytrees_test
  SOURCES ../platform/ui/qtapp.cpp librarytrees_test.cpp
          ${PROJECT_SOURCE_DIR}/tools/qm-library/convert.cpp
          ${PROJECT_SOURCE_DIR}/tools/qm-library/pictures.cpp
  LIBS araccess_qmkarx araccess_xml qm_controlfactory qmdrawing Qt6::Widgets)
add_dependencies(viewer_librarytrees_test qm-library-trees)
