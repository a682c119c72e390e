# The program's own application, frame, document and About box, kept in a library so that the
# tests can run them too.
add_library(sonivex_app STATIC SonivexApp.cpp MainFrame.cpp SonivexDoc.cpp AboutDlg.cpp ResearcherSettings.cpp)
target_include_directories(sonivex_app PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sonivex_app PUBLIC sonivex_view)
sonivex_warnings(sonivex_app)

add_executable(sonivex main.cpp)
target_link_libraries(sonivex PRIVATE sonivex_app)
add_dependencies(sonivex melorin_wav)
set_target_properties(sonivex PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/app)
sonivex_warnings(sonivex)
install(TARGETS sonivex)
