# The window templates, menu, accelerator table, string table and icon, embedded into the
# window library.
qt_add_resources(SONIVEX_TEMPLATE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/forms/sonivex_templates.qrc)
add_library(sonivex_templates OBJECT ${SONIVEX_TEMPLATE_SOURCES})
target_link_libraries(sonivex_templates PRIVATE Qt6::Core)
set_target_properties(sonivex_templates PROPERTIES POSITION_INDEPENDENT_CODE ON)
