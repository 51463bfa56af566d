#!/bin/sh
# Start file of the program: runs reveze21 from its own directory with the
# launch marker; further arguments (e.g. one that hides the change notes)
# pass through.
cd "$(dirname "$0")" || exit 1
exec ./reveze21 x "$@"
