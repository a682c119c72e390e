# File output and the file dialog.
target_sources(sonivex_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/File.cpp ${CMAKE_CURRENT_LIST_DIR}/FileDialog.cpp)
