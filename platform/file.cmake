# File output and the file dialog. The safe writer needs Qt Core only, so the renderer, which
# has no window, shares it.
add_library(sonivex_file STATIC ${CMAKE_CURRENT_LIST_DIR}/File.cpp)
target_include_directories(sonivex_file PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sonivex_file PUBLIC Qt6::Core)
sonivex_warnings(sonivex_file)

target_link_libraries(sonivex_platform PUBLIC sonivex_file)
target_sources(sonivex_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FileDialog.cpp)
