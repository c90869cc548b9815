#!/bin/sh
# Runs a command inside a private Xvfb server (run_xvfb.sh) with a private session bus of its own,
# so that services a test puts on the bus are seen by that test alone.
exec dbus-run-session -- "$(dirname "$0")/run_xvfb.sh" "$@"
