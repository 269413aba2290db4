# The viewer's document, view and main frame on real widgets, the real control and QmkArx served
# in process; the module check reads the module files built here.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(unit doc view)
  qm_test(viewer_${unit}_test
    SOURCES ../platform/ui/qtapp.cpp ../support/desktopworld.cpp docviewfixture.cpp ${unit}_test.cpp
    LIBS qmviewer qm_controlfactory araccess_qmkarx qmregistry Qt6::Test)
  target_compile_definitions(viewer_${unit}_test PRIVATE
    QM_TEST_CONTROL_MODULE="$<TARGET_FILE:arbrix>"
    QM_TEST_ACCESS_MODULE="$<TARGET_FILE:araccessarx>")
  add_dependencies(viewer_${unit}_test arbrix araccessarx)
endforeach()
