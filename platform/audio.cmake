# The multimedia half of the layer: wave output and its backends, the recorder, the sound-check
# player and Beep.
target_sources(sonivex_platform PRIVATE
  WaveOut.cpp
  AudioBackend.cpp
  AudioBackendPortAudio.cpp
  AudioBackendNull.cpp
  AudioBackendManual.cpp
  WavRecorder.cpp
  SoundPlayer.cpp
  Beep.cpp
  AudioOptions.cpp
  SoundServer.cpp
  AudioDeviceRoute.cpp)
find_package(Threads REQUIRED)
target_link_libraries(sonivex_platform PUBLIC Threads::Threads)
