# Sourced by the host tests. host COMMAND...: runs a host that loads the plugin; in a sanitized
# build with the sanitizers' runtimes loaded first (QUORVANE_HOST_PRELOAD), leaks not counted, as
# the hosts' own are none of the plugin's.
host() {
  if [ -n "${QUORVANE_HOST_PRELOAD:-}" ]; then
    LD_PRELOAD=$QUORVANE_HOST_PRELOAD ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$@"
  else
    "$@"
  fi
}
