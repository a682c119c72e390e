# sonivex-render: the study's stimuli rendered to WAV files from the command line (Qt Core only).
add_executable(sonivex-render render/RenderMain.cpp render/RenderRequest.cpp render/StimulusRender.cpp
               render/WavFileWriter.cpp render/GridTable.cpp)
target_link_libraries(sonivex-render PRIVATE sonivex_synthesis sonivex_files Qt6::Core PkgConfig::SNDFILE)
target_compile_definitions(sonivex-render PRIVATE SONIVEX_VERSION="${PROJECT_VERSION}")
set_target_properties(sonivex-render PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/app)
sonivex_warnings(sonivex-render)
install(TARGETS sonivex-render)
