# The sound-check recording, generated at build time beside the program so that the player
# finds it there, and installed into the data folder.
add_executable(melorin_generator melorin/MelorinGenerator.cpp)
target_link_libraries(melorin_generator PRIVATE PkgConfig::SNDFILE)
sonivex_warnings(melorin_generator)

set(SONIVEX_MELORIN_WAV "${CMAKE_BINARY_DIR}/app/Melorin.wav" CACHE INTERNAL
    "The generated sound-check recording")
add_custom_command(
  OUTPUT ${SONIVEX_MELORIN_WAV}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/app
  COMMAND melorin_generator ${SONIVEX_MELORIN_WAV}
  DEPENDS melorin_generator
  COMMENT "Generating Melorin.wav")
add_custom_target(melorin_wav ALL DEPENDS ${SONIVEX_MELORIN_WAV})
install(FILES ${SONIVEX_MELORIN_WAV} DESTINATION ${SONIVEX_DATA_DIR})
