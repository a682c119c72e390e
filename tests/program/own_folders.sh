# Sourced by the scripts that start our programs: the folders a program looks in for its settings,
# its session store and Qt's runtime files, all inside the test's own folder, so that a test never
# reads the user's settings (a server to push to, a calibration) nor writes the user's store.

# use_own_folders DIR: config, data and runtime folders in DIR for every program started after it.
use_own_folders() {
  export XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" XDG_RUNTIME_DIR="$1/runtime"
  # Qt wants a private runtime folder; as root there is none unless a session made one.
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}
